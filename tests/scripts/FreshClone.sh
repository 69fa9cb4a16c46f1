#!/usr/bin/env bash
# A new user's first steps, in a fresh clone of this checkout (its committed state) with the
# shared directory beside it as this project's checkouts have: scripts/run.sh builds the program
# and runs it in the clone's root, where a grab named on its command line lands; scripts/test.sh
# then builds the tests into the same build directory, which run.sh made without them, and runs
# some (the point is that it finds and runs tests: the suite itself runs elsewhere); and a
# test.sh run that finds no test fails.
#
#   FreshClone.sh SOURCE_DIR SHARED_DIR
#
# Skipped (exit 77) without the ROMs, and inside the suite of a clone this test made.
set -euo pipefail
source_dir=$1
shared_dir=$(cd "$2" && pwd)

if [[ -n ${KESTROVE_IN_FRESH_CLONE:-} ]]; then echo "inside a fresh clone's own suite"; exit 77; fi
if [[ ! -e $shared_dir/roms/os.rom || ! -e $shared_dir/roms/basic.rom ]]; then
  echo "needs the Electron ROMs in $shared_dir/roms"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrove-clone-XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone --quiet "$source_dir" "$work/kestrove"
ln -s "$shared_dir" "$work/shared"
cd "$work/kestrove"
export KESTROVE_IN_FRESH_CLONE=1
# Unoptimised: what is tested is what the scripts do, and the clone's build is a whole second
# build of the program and its tests, which -O0 makes in a fraction of the time.
export KESTROVE_BUILD_TYPE=Debug

fail() {
  echo "FAILED: $*"
  exit 1
}

echo "== scripts/run.sh in a fresh clone"
scripts/run.sh --headless --frames 200 --type 'PRINT 6*7\n' --grab out.pcx || fail "run.sh exited with $?"
[[ -s out.pcx ]] || fail "out.pcx is not in the clone's root"
[[ ! -e build/out.pcx ]] || fail "out.pcx was written in build/"
[[ $(head -c 1 out.pcx | od -An -tu1 | tr -d ' ') == 10 ]] || fail "out.pcx is not a PCX file"

echo "== scripts/test.sh after it"
# The tests that need nothing but the program's own code; no sanitizer suite, no fuzzing.
export KESTROVE_SANITIZE_SUITE=0 FUZZ_SECONDS=0
KESTROVE_CTEST_ARGS='-R ^(CommandLine|SettingsFile)\.' scripts/test.sh >test.log 2>&1 || {
  cat test.log
  fail "test.sh exited with an error"
}
summary=$(grep -E '^[0-9]+% tests passed, 0 tests failed out of [0-9]+' test.log) || {
  cat test.log
  fail "test.sh ran no tests"
}
echo "$summary"
[[ $summary =~ out\ of\ ([0-9]+) ]] && ((BASH_REMATCH[1] > 0)) || fail "test.sh ran no tests"

echo "== scripts/test.sh finding no test"
if KESTROVE_CTEST_ARGS='-R ^NoSuchTest$' scripts/test.sh >none.log 2>&1; then
  cat none.log
  fail "test.sh succeeded without running a test"
fi
grep -q "No tests were found" none.log || {
  cat none.log
  fail "test.sh failed for another reason than finding no test"
}
echo "fresh clone: run.sh and test.sh behave"
