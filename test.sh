#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer build and runs every test; then the unit, network,
# database and end-to-end tests under ThreadSanitizer, with clang-tidy over the sources beside
# them, and a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")"
echo "test.sh: installs what is missing, builds build/test (AddressSanitizer and UndefinedBehaviorSanitizer)"
echo "and runs every test, then the unit, network, database and end-to-end tests under ThreadSanitizer"
echo "(build/tsan), with clang-tidy over the sources beside them, and each fuzz target for a few seconds (build/fuzz)."
echo "A first run builds all three; later runs build only what changed."
STARTED=$(date +%s)
# Each step says when it ends, counted from the start.
step() { echo "test.sh: $1 done at $(( $(date +%s) - STARTED )) s; $(df -h --output=avail . | tail -1 | tr -d ' ') free on disk"; }
# ctest starts the tests it knows to be slow first, from the times of the build's earlier runs. A
# fresh build has none: it takes those of scripts/test-costs/<kind>.txt (each test that took 10 s or
# more in a full run, in ctest's own "name runs seconds" lines), so that no long test starts last.
seed_costs() {
  local dir="$1/Testing/Temporary"
  [ -f "$dir/CTestCostData.txt" ] && return
  mkdir -p "$dir"
  { cat "scripts/test-costs/$2.txt"; echo ---; } >"$dir/CTestCostData.txt"
}
./scripts/install-deps
step "install-deps"
# The release build as ./run.sh configures it (tests off, benchmarks on) must configure as well.
cmake -S . -B build/release-config -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=ON >/dev/null
BUILD=${QUORVANE_TEST_BUILD:-build/test}
# The benchmarks are built too (and each socket bench ends cleanly in a short run); they are
# measured by hand in the release build.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DQUORVANE_TESTS=ON -DQUORVANE_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
step "the sanitizer build"
# The leak checker's reading of dynamic thread-local blocks (the embedded database engine keeps
# them) can take a block's first words for an old glibc header and crash its tracer at exit; it
# scans thread stacks and static TLS without it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# clang-tidy (the checks of .clang-tidy over the project's sources) reads the sanitizer build's
# compile commands. It runs at the lowest priority beside the tests and the ThreadSanitizer build,
# on the cycles they leave: much of a test's time is spent waiting for servers and timers. Half as
# many processes as processors: each holds a few hundred megabytes, which the walks of the real
# program (a server, a desktop and an X server each) need beside it.
TIDY_LOG=$(mktemp)
QUORVANE_TIDY_JOBS=$(( ($(nproc) + 1) / 2 )) nice -n 19 ./scripts/run-clang-tidy "$BUILD" >"$TIDY_LOG" 2>&1 &
TIDY_PID=$!
trap 'kill "$TIDY_PID" 2>/dev/null || true' EXIT
seed_costs "$BUILD" asan
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" --timeout 300
step "the sanitizer build's tests"

# The unit and network tests once more under ThreadSanitizer (suppressions: Qt and glibc only),
# then the database and end-to-end tests, with the embedded database engine's libraries kept out
# of the analysis. Those are preloaded (after the sanitizer's run-time, which must come first): a
# suppression by library needs the library to stay loaded until the program ends.
TSAN_BUILD=${QUORVANE_TSAN_BUILD:-build/tsan}
cmake -S . -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_TSAN=ON -DQUORVANE_TESTS=ON >/dev/null
cmake --build "$TSAN_BUILD" -j"$(nproc)"
step "the ThreadSanitizer build"
TSAN_STARTED=$(date +%s)
seed_costs "$TSAN_BUILD" tsan
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp halt_on_error=1 second_deadlock_stack=1"
ctest --test-dir "$TSAN_BUILD" -L 'unit|net' --output-on-failure -j"$(nproc)" --timeout 300
# awk reads to the end: leaving early would end ldconfig by SIGPIPE, which pipefail makes fatal.
TSAN_RUNTIME=$(ldconfig -p | awk '/libtsan\.so\.2 / && !n++ {print $NF}')
FBCLIENT=$(ldconfig -p | awk '/libfbclient\.so\.2 / && !n++ {print $NF}')
ENGINE=$(find /usr/lib -name libEngine12.so -print -quit)
LD_PRELOAD="$TSAN_RUNTIME:$FBCLIENT:$ENGINE" \
  ctest --test-dir "$TSAN_BUILD" -L 'db|e2e' --output-on-failure -j"$(nproc)" --timeout 300
unset TSAN_OPTIONS
echo "ThreadSanitizer runs: $(( $(date +%s) - TSAN_STARTED )) s"

TIDY_RC=0
wait "$TIDY_PID" || TIDY_RC=$?
cat "$TIDY_LOG"
rm -f "$TIDY_LOG"
[ "$TIDY_RC" -eq 0 ]
step "clang-tidy"

# Every libFuzzer target for a short bounded time on its seed corpus (a longer run:
# scripts/run-fuzzers 3600 <Name>).
./scripts/run-fuzzers "${QUORVANE_FUZZ_SECONDS:-5}"
step "the fuzz runs"
