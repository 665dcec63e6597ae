#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake --preset default
cmake --build --preset default -j"$(nproc)"
ctest --preset default -j"$(nproc)"
# The same suites built with AddressSanitizer and UndefinedBehaviorSanitizer, leaks included.
cmake --preset asan-ubsan
cmake --build --preset asan-ubsan -j"$(nproc)"
ctest --preset asan-ubsan -j"$(nproc)"
# Bad calls: a minute of fuzzing plugMain with clang's libFuzzer.
tests/fuzz/run.sh 60
# The Windows DLL, cross-built and run under Wine against this build.
tests/windows/run.sh
