#!/usr/bin/env python3
"""`make bench`'s runner measures every benchmark program of build/bin and
prints the goal table, whatever else sits beside the programs there (the
resource folders some programs load, named after them).

    bench_runner_test.py <tools-dir>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOLS = None

# A benchmark program's stand-in: writes its runs where --benchmark_out says.
FAKE_BENCH = """#!/bin/sh
for a in "$@"; do case $a in --benchmark_out=*) out=${a#--benchmark_out=} ;; esac; done
cat > "$out" <<'JSON'
{"benchmarks": [%s]}
JSON
"""
ONE_MEDIAN = """{"name": "BM_Fake_median", "run_name": "BM_Fake", "run_type": "aggregate",
  "aggregate_name": "median", "real_time": 5, "cpu_time": 5, "time_unit": "ns"}"""


def thread_runs(name, threads, real_time):
    run = (f'{{"name": "{name}/real_time/threads:{threads}", "run_name": "{name}/real_time/threads:{threads}", '
           f'"run_type": "iteration", "threads": {threads}, "real_time": %s, "cpu_time": 1, "time_unit": "ns"}}')
    return ", ".join(run % t for t in real_time)


class BenchRunner(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='bench-runner-')
        self.addCleanup(shutil.rmtree, self.root)
        os.makedirs(os.path.join(self.root, 'tools'))
        for tool in ('run-bench', 'bench-table'):
            shutil.copy2(os.path.join(TOOLS, tool), os.path.join(self.root, 'tools', tool))
        os.makedirs(os.path.join(self.root, 'bench'))
        self.bin = os.path.join(self.root, 'build', 'bin')
        os.makedirs(self.bin)
        self.write_fake('fake measure\tbench_fake\tBM_Fake\t-\tns<=10\n', ONE_MEDIAN)

    def write_fake(self, goals, runs):
        with open(os.path.join(self.root, 'bench', 'goals.tsv'), 'w') as f:
            f.write(goals)
        program = os.path.join(self.bin, 'bench_fake')
        with open(program, 'w') as f:
            f.write(FAKE_BENCH % runs)
        os.chmod(program, 0o755)

    def run_bench(self):
        return subprocess.run([os.path.join(self.root, 'tools', 'run-bench')], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)

    def test_resource_folder_beside_a_program_is_passed_over(self):
        # Folders are executable too: the runner must not start one.
        os.makedirs(os.path.join(self.bin, 'bench_fake.rsrc'))
        result = self.run_bench()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertNotIn('bench_fake.rsrc', result.stdout)
        self.assertRegex(result.stdout, r'fake measure .* yes')
        self.assertIn('1 of 1 goals met', result.stdout)

    def test_each_thread_count_is_a_measure_of_its_own(self):
        # One benchmark run at one and at four threads: a goal row names the
        # count it is about, and gets that count's repetitions only.
        goals = ('one reader\tbench_fake\tBM_Read/real_time/threads:1\t-\tns<=200\n'
                 'four readers\tbench_fake\tBM_Read/real_time/threads:4\t-\tns<=200\n')
        self.write_fake(goals, thread_runs('BM_Read', 1, [100, 110, 120]) + ', ' +
                        thread_runs('BM_Read', 4, [400, 410, 420]))
        result = self.run_bench()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertRegex(result.stdout, r'one reader +110 ns .* yes')
        self.assertRegex(result.stdout, r'four readers +410 ns .* NO')
        self.assertIn('1 of 2 goals met', result.stdout)


if __name__ == '__main__':
    TOOLS = os.path.abspath(sys.argv.pop(1))
    unittest.main()
