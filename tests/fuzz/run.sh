#!/usr/bin/env bash
# Builds the plugMain fuzz target with clang's libFuzzer and runs it for a bounded time (60 s,
# or the seconds given) from the corpus kept beside it. Inputs it finds go to a scratch folder;
# anything it rejects (a crash, an AddressSanitizer or UBSan report, a GL error, an answer the
# ABI does not allow) is saved under build/fuzz/ and fails this script.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"

cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc)" --target zc_plugmain_fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export UBSAN_OPTIONS="print_stacktrace=1"
# Leaks are the sanitizer suites' and the soak's to find: between runs the fuzzer sees texture
# storage of Mesa's own that it cannot attribute.
build/fuzz/tests/fuzz/zc_plugmain_fuzz -max_total_time="$seconds" -rss_limit_mb=6144 \
  -detect_leaks=0 -artifact_prefix=build/fuzz/ "$work" tests/fuzz/corpus
