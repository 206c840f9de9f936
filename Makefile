# The front door: `make run` and `make test` set up everything they need.
JOBS ?= $(shell nproc)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: run test bench bootstrap build build-run build32 test64 test32 sanitize fuzz format clean

# Builds only the programs and libraries the main job starts or loads.
run: build-run
	tools/run-main

test: build build32
	tools/run-tests

bench: build
	tools/run-bench

bootstrap:
	tools/bootstrap

build: bootstrap
	tools/configure default
	cmake --build build -j $(JOBS)

build-run: bootstrap
	tools/configure default
	cmake --build build -j $(JOBS) --target valtor_run_programs

build32: bootstrap
	tools/configure m32
	cmake --build build32 -j $(JOBS)

sanitize: bootstrap
	tools/configure sanitize
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest $(CTEST_FLAGS) -LE 'bench|fuzz'

# Every fuzz target under libFuzzer for FUZZ_SECONDS each, as many at a time
# as there are cores (FUZZ_JOBS); the short runs of `make test` use the
# ordinary tree. FUZZ_TARGETS="a b" runs only those.
FUZZ_SECONDS ?= 300
FUZZ_JOBS ?= $(JOBS)
fuzz: bootstrap
	cmake --preset fuzz >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) tools/run-fuzz

# Formats every C and C++ file of the tree as .clang-format says.
format: bootstrap
	git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 -r -n 40 -P $(JOBS) clang-format -i

clean:
	rm -rf build build32 build-sanitize build-fuzz
