#!/usr/bin/env bash
# node_tests_in_turn.sh NODE PATH...: runs the test files named, and every
# *.test.js and *.test.mjs file below the folders named (in name order), each
# with its own `NODE --test`, one after the other.
#
# Each of these files starts a browser or a window of its own, and they would
# crowd each other out side by side. `node --test` runs the files it is given
# at the same time, and Node.js 18 (Debian 12's) has no --test-concurrency to
# stop it; one run per file works the same on every version. Every file runs
# even after one has failed; the status is 1 when any failed. A folder without
# a test file is an error: a suite that finds nothing must not pass.
set -uo pipefail

if (($# < 2)); then
  echo "usage: $0 NODE PATH..." >&2
  exit 2
fi
node=$1
shift

files=()
for target in "$@"; do
  if [ -d "$target" ]; then
    mapfile -t found < <(find "$target" -type f \( -name '*.test.js' -o -name '*.test.mjs' \) | LC_ALL=C sort)
    if ((${#found[@]} == 0)); then
      echo "$0: no test files in $target" >&2
      exit 1
    fi
    files+=("${found[@]}")
  elif [ -f "$target" ]; then
    files+=("$target")
  else
    echo "$0: $target not found" >&2
    exit 1
  fi
done

failed=()
for file in "${files[@]}"; do
  "$node" --test "$file" || failed+=("$file")
done
if ((${#failed[@]})); then
  echo "$0: ${#failed[@]} of ${#files[@]} test files failed: ${failed[*]}" >&2
  exit 1
fi
