#!/usr/bin/env bash
# node_tests_in_turn_test.sh NODE: the runner of the browser and window tests
# runs one file at a time, in name order, goes on after a failing file and
# fails for it, and fails for a folder with no test file in it.
set -euo pipefail
node=$1
runner="$(cd "$(dirname "$0")" && pwd)/node_tests_in_turn.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Each file notes its start and end in one log and fails when another file is
# running (a "running" marker is there); b fails on purpose.
mkdir -p "$work/suite/nested" "$work/empty"
cat > "$work/probe.mjs" <<'EOF'
import { test } from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
export function probe(name, { fails = false } = {}) {
  test(name, async () => {
    const dir = process.env.PROBE_DIR;
    const marker = path.join(dir, 'running');
    if (fs.existsSync(marker)) throw new Error(`${name} started while ${fs.readFileSync(marker, 'utf8')} ran`);
    fs.writeFileSync(marker, name);
    fs.appendFileSync(path.join(dir, 'log'), `start ${name}\n`);
    await new Promise((done) => setTimeout(done, 300));
    fs.appendFileSync(path.join(dir, 'log'), `end ${name}\n`);
    fs.rmSync(marker);
    if (fails) throw new Error(`${name} fails on purpose`);
  });
}
EOF
echo "import { probe } from '../probe.mjs'; probe('a');" > "$work/suite/a.test.mjs"
echo "import { probe } from '../probe.mjs'; probe('b', { fails: true });" > "$work/suite/b.test.js"
echo "import { probe } from '../../probe.mjs'; probe('c');" > "$work/suite/nested/c.test.mjs"
echo "this is no test file" > "$work/suite/notes.txt"
echo '{ "type": "module" }' > "$work/package.json"

status=0
PROBE_DIR=$work "$runner" "$node" "$work/suite" > "$work/out" 2>&1 || status=$?
[ "$status" = 1 ] || { cat "$work/out"; fail "a failing file gave status $status, not 1"; }
expected=$'start a\nend a\nstart b\nend b\nstart c\nend c'
[ "$(cat "$work/log")" = "$expected" ] || { cat "$work/out"; fail "files did not run one at a time in name order: $(cat "$work/log")"; }
grep -q "1 of 3 test files failed: $work/suite/b.test.js" "$work/out" || fail "the failed file is not named"

rm -f "$work/log"
PROBE_DIR=$work "$runner" "$node" "$work/suite/a.test.mjs" "$work/suite/nested/c.test.mjs" > "$work/out" 2>&1 \
  || { cat "$work/out"; fail "two passing files named one by one failed"; }
[ "$(cat "$work/log")" = $'start a\nend a\nstart c\nend c' ] || fail "files named one by one: $(cat "$work/log")"

status=0
"$runner" "$node" "$work/empty" > "$work/out" 2>&1 || status=$?
[ "$status" = 1 ] && grep -q "no test files in $work/empty" "$work/out" || fail "a folder without test files passed ($status)"

status=0
"$runner" "$node" "$work/missing" > "$work/out" 2>&1 || status=$?
[ "$status" = 1 ] && grep -q "$work/missing not found" "$work/out" || fail "a missing path passed ($status)"
echo "node_tests_in_turn.sh: in turn, in order, failures counted, empty and missing paths refused"
