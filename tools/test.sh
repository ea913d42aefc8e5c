#!/usr/bin/env bash
# Sets up a fresh machine, checks the layering of the engine's folders
# (tools/check-layers.sh, also a ctest test), builds every test and runs them
# with ctest: each test program whole (all its cases in one process) under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the programs that make
# the engine's heaps once more in tiny heaps (BRISVANE_TINY_HEAPS=1, the
# validate test preset, with each program's cases in a random order; the
# program-level runs of game_tests run whole in tiny heaps already), then
# the programs of threaded code under ThreadSanitizer, building only what they
# need. The optimised build of the game is built too, with warnings as errors:
# the optimiser finds warnings that the debug builds do not; the unit test
# programs run whole once more against it, and its program plays the sample
# disc's long recordings twice (the determinism tests), which would take
# minutes under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
builds_seconds=0
tests_seconds=0

# Each step is announced with the seconds the run has taken so far and the
# processor time its builds and tests have used so far (below).
step() { echo "== $* (at ${SECONDS} s; processor time so far: builds ${builds_seconds} s, tests ${tests_seconds} s)"; }

# The processor time (user + sys) the run's children used, split between the
# builds and the tests: `timed builds|tests COMMAND...` runs a command and
# adds what it used to its side; the run ends by printing both, so that every
# run shows what it costs a machine with fewer cores.
# (`times` runs in this shell, not in a command substitution's, whose
# children are its own.)
times_file=$(mktemp)
children_seconds() {
  times >"$times_file"
  children=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file")
}
timed() {
  local side=$1 before status=0 used
  shift
  children_seconds
  before=$children
  "$@" || status=$?
  children_seconds
  used=$(awk -v a="$children" -v b="$before" 'BEGIN { printf "%.0f", a - b }')
  if [ "$side" = builds ]; then builds_seconds=$((builds_seconds + used)); else tests_seconds=$((tests_seconds + used)); fi
  return $status
}
trap 'rm -f "$times_file"; echo "== processor time: builds ${builds_seconds} s, tests ${tests_seconds} s"; echo "== done in ${SECONDS} s"' EXIT

# The leak checker stops every thread of a test program when it ends; on rare
# runs its own stopping thread crashes ("Tracer caught signal 11", "LeakSanitizer
# has encountered a fatal error") after every case has passed. That failure is
# the checker's, not the program's: the failed programs run once more, and only
# when the log shows that crash. Any other failure stands.
run_tests() {
  local preset=$1
  shift
  if ctest --preset "$preset" -j "$jobs" "$@"; then return 0; fi
  if grep -q "LeakSanitizer has encountered a fatal error" build/ci/Testing/Temporary/LastTest.log; then
    step "the leak checker crashed in a test program; the failed ones once more"
    ctest --preset "$preset" -j "$jobs" --rerun-failed
    return
  fi
  return 1
}

timed builds bash tools/install-deps.sh
timed tests bash tools/check-layers.sh
jobs=$(nproc)
# The C library's allocator asks the kernel for transparent huge pages: clang
# spends about a quarter less processor time a file when its memory is not
# spread over thousands of small pages (the kernel's setting "madvise", the
# usual default, allows it per process). A kernel without them ignores it.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
step "ci build"
timed builds cmake --preset ci >/dev/null
timed builds cmake --build --preset ci -j "$jobs"
step "ci tests"
timed tests run_tests ci
# The second pass also runs each program's cases in a random order, so that a
# case that leaves process-wide state behind (the drawing layer, a heap, a
# singleton, a hook) shows whichever case comes next. The order's seed is
# printed: GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=N BRISVANE_TINY_HEAPS=1 PROGRAM
# replays it (BRISVANE_SHUFFLE_SEED=N bash tools/test.sh runs it again).
seed=${BRISVANE_SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
step "the same tests in tiny heaps, each program's cases shuffled with seed ${seed}"
export GTEST_RANDOM_SEED=$seed
timed tests run_tests validate
unset GTEST_RANDOM_SEED

step "optimised build, its tests and benchmarks, warnings as errors"
timed builds cmake --preset release-werror >/dev/null
timed builds cmake --build --preset release-werror -j "$jobs"
# The test programs whole once more against optimised code: undefined
# behaviour the sanitizer builds happen to survive, or a component type that a
# test program links only while the optimiser keeps a reference to it, fails
# here. And every play of the sample disc through the program, of which the
# ci build played only a sample (the whole game, each held mode's table once):
# the same checks on optimised code, in tiny heaps, at a fraction of the
# processor time.
step "the test programs and every program-level play in the optimised build"
timed tests ctest --preset optimised -j "$jobs"
step "the sample disc played twice the same way by the optimised program"
timed tests ctest --preset determinism -j "$jobs"

step "tsan build (threaded tests)"
# Every program labelled "threads": flash memory's I/O thread, the disc, stream
# and database threads, the sound kit's worker, and the components, characters
# and AI over them.
tsan_tests=(host_thread_tests core_thread_tests database_tests stream_thread_tests audio_kit_tests sound_tests
            components_tests character_world_tests ai_component_tests)
timed builds cmake --preset tsan >/dev/null
timed builds cmake --build --preset tsan -j "$jobs" --target "${tsan_tests[@]}"
# Clang 14's ThreadSanitizer (as GCC 12's) expects the address-space layout of kernels whose
# mmap randomisation is at most 28 bits; with more it stops at once with
# "unexpected memory mapping". Then the tests run with randomisation off for
# their processes only (setarch -R), which leaves the machine as it is.
run=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ]; then
  run=(setarch "$(uname -m)" -R)
fi
pattern=$(IFS='|'; echo "${tsan_tests[*]}")
timed tests "${run[@]}" ctest --preset tsan -R "^($pattern)\.whole\$" -j "$jobs"
