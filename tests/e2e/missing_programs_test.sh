#!/usr/bin/env bash
# missing_programs_test.sh CMAKE PROGRAMS_CMAKE: a missing program never leaves
# tests out in silence. Without node, npm, ui/package.json or ui/node_modules
# the configure step stops with what to do; a program only some tests need
# stops it under CI=true and gives a warning naming those tests elsewhere.
set -euo pipefail
cmake=$1
programs=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; [ -f "$work/out" ] && cat "$work/out" >&2; exit 1; }

# A folder on PATH with stand-ins for node and npm only, so that whatever the
# machine has installed, each case decides what is found.
mkdir -p "$work/bin" "$work/project/ui"
for tool in node npm; do printf '#!/bin/sh\n' > "$work/bin/$tool"; chmod +x "$work/bin/$tool"; done
cat > "$work/check.cmake" <<EOF
cmake_minimum_required(VERSION 3.25)
set(PROJECT_SOURCE_DIR "$work/project")
include("$programs")
if(CHECK STREQUAL "page")
  oh_require_page_tools()
else()
  oh_find_test_program(OH_NO_SUCH_PROGRAM oh-no-such-program FOR first_test second_test)
  if(NOT OH_NO_SUCH_PROGRAM)
    message(STATUS "left out")
  endif()
endif()
EOF

# run EXPECTED_STATUS TEXT [VAR=VALUE...] -- CMAKE_ARGS...
run() {
  local expected=$1 text=$2; shift 2
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  local status=0
  env -u CI "${envs[@]}" "$cmake" "$@" -P "$work/check.cmake" > "$work/out" 2>&1 || status=$?
  if [ "$expected" = 0 ]; then [ "$status" = 0 ] || fail "status $status for: $text"
  else [ "$status" != 0 ] || fail "status 0 for: $text"; fi
  # CMake wraps its messages: compare with the lines joined.
  [ -z "$text" ] || tr -s ' \n' '  ' < "$work/out" | grep -qF "$text" || fail "no \"$text\""
}

page=(-DCHECK=page)
run 1 "ui/package.json is missing" PATH="$work/bin" -- "${page[@]}"
echo '{}' > "$work/project/ui/package.json"
run 1 "ui/node_modules is missing" PATH="$work/bin" -- "${page[@]}"
mkdir "$work/project/ui/node_modules"
run 0 "" PATH="$work/bin" -- "${page[@]}"
rm "$work/bin/npm"
run 1 "npm not found: the page is built and tested with Node.js and npm" PATH="$work/bin" -- "${page[@]}"
rm "$work/bin/node"
run 1 "node not found" PATH="$work/bin" -- "${page[@]}"

tests=(-DCHECK=tests)
run 1 "oh-no-such-program not found, so first_test, second_test cannot run, and CI=true" \
  PATH="$work/bin" CI=true -- "${tests[@]}"
run 0 "oh-no-such-program not found: first_test, second_test not registered" PATH="$work/bin" -- "${tests[@]}"
grep -q "left out" "$work/out" || fail "the program was found"
echo "missing programs: every case stops or warns"
