// The page in the real window after scans that found 100, 20,000 and 100,000
// changed files: the scan reply's time and size, the time from a click on
// Start Full Scan until Integrity Check shows the result, the page's share of
// it (that time minus the reply's), and the time of each view switch until the
// view is painted. Goals: the result shown within a second of the reply, every
// view switch under 100 ms.
//
//   node bench/bench_page_changes.mjs      (OSTRIVAN_PROGRAM names the program; needs a DISPLAY;
//                                           OH_BENCH_CHANGES=100,20000 picks sizes)
//
// Each size runs in a fresh program with its own temporary home and one
// protected folder. The folder alternates between two states, the baseline
// and the changed one, so that every measured scan finds the same number of
// changes: one measured through the bridge alone (reply time and size), the
// next through the page (what the user waits for).
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  WindowDriver, programPath, shutDown, statusWrapper, temporaryHome, waitFor, waitForPage, showView,
} from '../tests/e2e/window_driver.mjs';

const ALL_SIZES = [
  // [changes, files in the tree, modified, deleted (= added)]
  [100, 20000, 60, 20],
  [20000, 20000, 14000, 3000],
  [100000, 100000, 70000, 15000],
];
// OH_BENCH_CHANGES=100,20000 runs only those sizes.
const only = process.env.OH_BENCH_CHANGES?.split(',');
const SIZES = ALL_SIZES.filter(([changes]) => !only || only.includes(String(changes)));
const VIEWS = [['dashboard', '/'], ['files', '/files'], ['events', '/events'], ['settings', '/settings'], ['integrity', '/integrity']];
const ROUNDS = 3;
const PER_FOLDER = 500;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function treeOf(root, files, modified, deleted) {
  const path = (i) => join(root, `dir-${String(Math.floor(i / PER_FOLDER)).padStart(4, '0')}`, `file-${String(i).padStart(6, '0')}.txt`);
  const all = Array.from({ length: files }, (_, i) => path(i));
  // Spread over the tree: every k-th file modified, others deleted.
  const step = Math.max(1, Math.floor(files / (modified + deleted)));
  const changedAt = Array.from({ length: modified + deleted }, (_, n) => n * step);
  return {
    all,
    modified: changedAt.slice(0, modified).map(path),
    deleted: changedAt.slice(modified).map(path),
    added: Array.from({ length: deleted }, (_, n) => join(root, `dir-${String(n % Math.ceil(files / PER_FOLDER)).padStart(4, '0')}`, `added-${n}.txt`)),
  };
}

function writeBaseline(tree) {
  for (const file of tree.all) {
    mkdirSync(join(file, '..'), { recursive: true });
    writeFileSync(file, `baseline ${file}`);
  }
}

function applyChange(tree) {
  for (const file of tree.modified) writeFileSync(file, `changed ${file}`);
  for (const file of tree.deleted) rmSync(file);
  for (const file of tree.added) writeFileSync(file, 'added');
}

function revertChange(tree) {
  for (const file of tree.modified) writeFileSync(file, `baseline ${file}`);
  for (const file of tree.deleted) writeFileSync(file, `baseline ${file}`);
  for (const file of tree.added) rmSync(file);
}

// Two frames: the first after the change, the second after it was painted.
const PAINTED = 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));';

async function measure([changes, files, modified, deleted]) {
  const home = temporaryHome();
  const folder = join(home.root, 'tree');
  const statusFile = join(home.root, 'exit-status');
  const tree = treeOf(folder, files, modified, deleted);
  writeBaseline(tree);
  const env = {
    ...process.env, ...home.env, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1',
    OSTRIVAN_PROGRAM: programPath(), OSTRIVAN_STATUS_FILE: statusFile, OSTRIVAN_TEST_FOLDER: folder,
  };
  const driver = await WindowDriver.start(env);
  try {
    await driver.open(statusWrapper, ['--automation']);
    await waitForPage(driver);
    if (!(await driver.invoke('add_protected_path', { path: folder })).ok) throw new Error('add_protected_path failed');
    if (!(await driver.invoke('scan_integrity')).ok) throw new Error('the baseline scan failed');

    const replies = [];
    const shown = [];
    const switches = Object.fromEntries(VIEWS.map(([name]) => [name, []]));
    const idle = [];
    for (let round = 0; round < ROUNDS; round++) {
      // The bridge alone: the reply's time and size as the page receives it.
      applyChange(tree);
      replies.push(await driver.runAsync(`
        const t0 = performance.now();
        const reply = await window.nativeBridge.core.invoke('scan_integrity', {});
        const ms = performance.now() - t0;
        return { ms, bytes: JSON.stringify(reply).length, changes: reply[0].changed_files.length };`));

      // Through the page: a fresh page, Start Full Scan, until the list says its total.
      revertChange(tree);
      await driver.run('location.reload();');
      await waitForPage(driver);
      await showView(driver, '/integrity');
      await waitFor('the start-up check', () => driver.run("return !!document.querySelector('[data-chain-checked]');"));
      shown.push(await driver.runAsync(`
        const t0 = performance.now();
        document.querySelector('main button[data-action="scan"]').click();
        ${PAINTED}
        const pressed = performance.now() - t0;
        await new Promise((resolve) => {
          const done = () => document.querySelector('[data-changes-total]')?.dataset.changesTotal === '${changes}';
          if (done()) return resolve();
          const observer = new MutationObserver(() => { if (done()) { observer.disconnect(); resolve(); } });
          observer.observe(document.getElementById('app'), { subtree: true, childList: true, attributes: true });
        });
        const drawn = performance.now() - t0;
        ${PAINTED}
        return { pressed, drawn, ms: performance.now() - t0 };`));

      for (const [name, hash] of VIEWS) {
        switches[name].push(await driver.runAsync(`
          const t0 = performance.now();
          const switched = new Promise((r) => window.addEventListener('hashchange', r, { once: true }));
          location.hash = ${JSON.stringify(hash)};
          await switched;
          const drawn = performance.now() - t0;
          ${PAINTED}
          if (document.querySelector('[data-region="view"]').dataset.view !== ${JSON.stringify(name)}) throw new Error('not switched');
          return { drawn, ms: performance.now() - t0 };`));
      }
      // Two frames with nothing to draw: what the window's frame clock alone costs.
      idle.push(await driver.runAsync(`const t0 = performance.now(); ${PAINTED} return performance.now() - t0;`));
    }
    const got = replies.map((r) => r.changes);
    if (got.some((n) => n !== changes)) throw new Error(`expected ${changes} changes, the scans listed ${got}`);
    const reply = median(replies.map((r) => r.ms));
    const show = median(shown.map((s) => s.ms));
    const drawn = median(shown.map((s) => s.drawn));
    return {
      changes, files, reply, bytes: replies[0].bytes, pressed: median(shown.map((s) => s.pressed)), show, drawn, share: show - reply,
      switches: Object.fromEntries(Object.entries(switches).map(([name, times]) => [name, median(times.map((t) => t.ms))])),
      drawnSwitches: Object.fromEntries(Object.entries(switches).map(([name, times]) => [name, median(times.map((t) => t.drawn))])),
      idle: median(idle),
    };
  } finally {
    await shutDown(driver, statusFile, home);
  }
}

const fixed = (ms, width = 6) => ms.toFixed(0).padStart(width);
const results = [];
for (const size of SIZES) results.push(await measure(size));

console.log(`page in the real window, median of ${ROUNDS} rounds (ms; switches as drawn/painted)`);
console.log(`${'changes'.padStart(8)} ${'files'.padStart(7)} ${'reply'.padStart(6)} ${'MB'.padStart(6)} ${'press'.padStart(6)} ${'drawn'.padStart(6)} ${'shown'.padStart(6)} ${'page'.padStart(6)} ${'idle'.padStart(5)}  ${VIEWS.map(([n]) => n.padStart(9)).join(' ')}`);
for (const r of results) {
  const views = VIEWS.map(([n]) => `${r.drawnSwitches[n].toFixed(0)}/${r.switches[n].toFixed(0)}`.padStart(9)).join(' ');
  console.log(`${String(r.changes).padStart(8)} ${String(r.files).padStart(7)} ${fixed(r.reply)} ${(r.bytes / 1e6).toFixed(2).padStart(6)} ${fixed(r.pressed)} ${fixed(r.drawn)} ${fixed(r.show)} ${fixed(r.share)} ${fixed(r.idle, 5)}  ${views}`);
}
console.log('reply: scan_integrity through the bridge alone, and its size; press: click to the first painted frame;');
console.log('drawn: click until the result is in the page; shown: until it is painted; page: shown minus reply (goal < 1000);');
console.log('idle: two frames with nothing to draw; a view switch: hash change until drawn / painted (goal < 100)');
const slowest = Math.max(...results.flatMap((r) => Object.values(r.switches)));
const worstShare = Math.max(...results.map((r) => r.share));
console.log(`goals: page share ${worstShare < 1000 ? 'met' : 'MISSED'} (worst ${worstShare.toFixed(0)} ms), view switches ${slowest < 100 ? 'met' : 'MISSED'} (slowest ${slowest.toFixed(0)} ms)`);
