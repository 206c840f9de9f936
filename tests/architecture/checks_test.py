#!/usr/bin/env python3
"""The architecture checks fail on a planted upward include, a planted target
cycle and an unformatted file, naming each, and pass once they are removed.

    checks_test.py <tools-dir>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOLS = None

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(planted CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
add_library(low STATIC low/Low.cpp)
target_include_directories(low PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
add_library(high STATIC high/High.cpp)
target_link_libraries(high PUBLIC low)
"""


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def run(*args):
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


class PlantedFaults(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='planted-')
        self.addCleanup(shutil.rmtree, self.root)
        write(self.root, 'CMakeLists.txt', PROJECT)
        write(self.root, 'cmake/layers/planted.txt', '# lowest first\nlow\nhigh\n')
        write(self.root, 'low/Low.h', 'int Low();\n')
        write(self.root, 'low/Low.cpp', '#include "low/Low.h"\n\nint Low() { return 1; }\n')
        write(self.root, 'high/High.h', 'int High();\n')
        write(self.root, 'high/High.cpp', '#include "high/High.h"\n#include "low/Low.h"\n\nint High() { return Low(); }\n')
        self.build = os.path.join(self.root, 'build')

    def configure(self):
        result = run('cmake', '-S', self.root, '-B', self.build, '-G', 'Ninja')
        self.assertEqual(result.returncode, 0, result.stdout)

    def check_layers(self):
        return run(sys.executable, os.path.join(TOOLS, 'check-layers'), self.root, self.build)

    def check_cycles(self):
        return run(sys.executable, os.path.join(TOOLS, 'check-target-cycles'), self.root,
                   os.path.join(self.root, 'graph'))

    def test_clean_tree_passes_both_checks(self):
        self.configure()
        layers = self.check_layers()
        self.assertEqual(layers.returncode, 0, layers.stdout)
        self.assertIn('1 includes across layers, all downward', layers.stdout)
        cycles = self.check_cycles()
        self.assertEqual(cycles.returncode, 0, cycles.stdout)

    def test_upward_include_is_named(self):
        write(self.root, 'low/Low.cpp', '#include "low/Low.h"\n#include "high/High.h"\n\nint Low() { return 1; }\n')
        self.configure()
        layers = self.check_layers()
        self.assertEqual(layers.returncode, 1, layers.stdout)
        self.assertIn('low/Low.cpp:2: includes high/High.h, a layer above (low -> high', layers.stdout)

    def test_sibling_include_is_named(self):
        write(self.root, 'cmake/layers/planted.txt', 'low high\n')
        self.configure()
        layers = self.check_layers()
        self.assertEqual(layers.returncode, 1, layers.stdout)
        self.assertIn('high/High.cpp:2: includes low/Low.h, a sibling layer (high -> low', layers.stdout)

    def test_header_is_resolved_through_its_folders_include_directories(self):
        write(self.root, 'low/Bad.h', '#pragma once\n#include "high/High.h"\n')
        self.configure()
        layers = self.check_layers()
        self.assertEqual(layers.returncode, 1, layers.stdout)
        self.assertIn('low/Bad.h:2: includes high/High.h, a layer above', layers.stdout)

    def test_target_cycle_is_named_with_its_edges(self):
        write(self.root, 'CMakeLists.txt', PROJECT + 'target_link_libraries(low PRIVATE high)\n')
        cycles = self.check_cycles()
        self.assertEqual(cycles.returncode, 1, cycles.stdout)
        self.assertIn('cycle among targets: high, low', cycles.stdout)
        self.assertIn('  low -> high', cycles.stdout)
        self.assertIn('  high -> low', cycles.stdout)

    def test_unformatted_file_is_named(self):
        shutil.copy(os.path.join(TOOLS, '..', '.clang-format'), self.root)
        write(self.root, 'high/High.cpp', '#include "high/High.h"\n#include "low/Low.h"\n\nint  High( ){return Low();}\n')
        fmt = run(os.path.join(TOOLS, 'check-format'), self.root)
        self.assertEqual(fmt.returncode, 1, fmt.stdout)
        self.assertIn('not formatted: ./high/High.cpp', fmt.stdout)
        subprocess.run(['clang-format', '-i', os.path.join(self.root, 'high/High.cpp')], check=True)
        fmt = run(os.path.join(TOOLS, 'check-format'), self.root)
        self.assertEqual(fmt.returncode, 0, fmt.stdout)


if __name__ == '__main__':
    TOOLS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
