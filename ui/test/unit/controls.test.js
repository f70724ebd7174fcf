// The helpers behind the changed-file rows and the feedback lines, and the
// line each action leaves beside the control it was started from.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shortenMiddle, splitFileName } from '../../src/format.js';
import { chainFeedback, feedbackKey, scanPathFeedback } from '../../src/feedback.js';
import { App } from '../../src/app.js';
import { BackendApi } from '../../src/api.js';
import { Store } from '../../src/store.js';

test('shortenMiddle keeps the file name and as much of the end as fits', () => {
  const cases = [
    // path, maximum, result
    ['/tmp/tmp.Ab12/halvek/tree/beta.txt', 22, '/tmp/.../tree/beta.txt'],
    ['/tmp/tmp.Ab12/halvek/tree/beta.txt', 48, '/tmp/tmp.Ab12/halvek/tree/beta.txt'],
    ['/tmp/a/b/c/d/e/f/g/h.txt', 16, '/tmp/.../g/h.txt'],
    ['C:\\Work\\Client\\Docs\\Reports\\Q1\\x.txt', 24, 'C:\\...\\Reports\\Q1\\x.txt'],
    ['rel/dir/more/file.txt', 14, 'rel/.../file.txt'],
    ['/a/b/very-long-folder-name-here/f.txt', 20, '/a/.../f.txt'],
    // a name that alone passes the maximum is kept whole
    [`/tmp/deep/${'n'.repeat(40)}.txt`, 20, `/tmp/.../${'n'.repeat(40)}.txt`],
    // with no folder to drop, the text stays as it is
    [`/${'n'.repeat(40)}`, 20, `/${'n'.repeat(40)}`],
    ['', 10, ''],
  ];
  for (const [path, max, expected] of cases) {
    const out = shortenMiddle(path, max);
    assert.equal(out, expected, `${path} ${max}`);
    assert.equal(splitFileName(out).name, splitFileName(path).name, 'the name survives');
  }
});

test('splitFileName parts a path at its last separator', () => {
  assert.deepEqual(splitFileName('/tmp/.../tree/beta.txt'), { folder: '/tmp/.../tree/', name: 'beta.txt' });
  assert.deepEqual(splitFileName('C:\\a\\b.txt'), { folder: 'C:\\a\\', name: 'b.txt' });
  assert.deepEqual(splitFileName('plain'), { folder: '', name: 'plain' });
});

test('feedback keys and the texts of a verification and a folder scan', () => {
  assert.equal(feedbackKey('files', 'scan-path', 'id1'), 'files:scan-path:id1');
  assert.equal(feedbackKey('events', 'verify-chain'), 'events:verify-chain');
  assert.deepEqual(chainFeedback({ valid: true, total_events: 1 }, '14:02'), { state: 'done', text: 'Chain verified at 14:02: 1 event intact' });
  assert.deepEqual(chainFeedback({ valid: true, total_events: 7 }, '14:02'), { state: 'done', text: 'Chain verified at 14:02: 7 events intact' });
  assert.deepEqual(chainFeedback({ valid: false, first_invalid_sequence: 3 }, '14:02'), { state: 'failed', text: 'Chain verification FAILED at 14:02: the chain is broken from event #3' });
  assert.deepEqual(chainFeedback({ valid: false, first_invalid_sequence: null }, '9:00'), { state: 'failed', text: 'Chain verification FAILED at 9:00: the chain is broken' });
  assert.deepEqual(scanPathFeedback({ status: 'compromised' }, null, '1'), { state: 'failed', text: 'Scan finished at 1: changes found' });
  assert.deepEqual(scanPathFeedback({ status: 'verified' }, null, '1'), { state: 'done', text: 'Scan finished at 1: verified' });
});

function setup(answers) {
  const invoke = async (cmd, args) => {
    const answer = answers[cmd];
    return typeof answer === 'function' ? answer(args) : answer ?? null;
  };
  const store = new Store();
  const app = new App(store, null, new BackendApi({ nativeBridge: { core: { invoke } } }));
  return { app, store };
}

test('every action that runs a command leaves its answer beside the control that started it', async (t) => {
  for (const name of ['error', 'warn', 'log']) t.mock.method(console, name, () => {});
  const refuse = (text) => () => { throw text; };
  const cases = [
    // view, action, data, answers, key, state of the line, start of its text
    ['dashboard', 'scan', {}, { scan_integrity: [] }, 'dashboard:scan', 'done', 'Scan finished at '],
    ['dashboard', 'scan', { origin: 'quick-scan' }, { scan_integrity: refuse('Invalid operation: busy') }, 'dashboard:quick-scan', 'failed', 'Scan failed: Invalid operation: busy'],
    ['files', 'scan-path', { pathId: 'p1' }, { scan_path: { path_id: 'p1', status: 'verified' } }, 'files:scan-path:p1', 'done', 'Scan finished at '],
    ['files', 'add-path', {}, { select_directory: null }, 'files:add-path', 'done', 'No folder chosen'],
    ['files', 'add-path', {}, { select_directory: '/srv/x', add_protected_path: refuse('Path already protected') }, 'files:add-path', 'failed', 'Could not add the path: Path already protected'],
    ['files', 'add-path', {}, { select_directory: '/srv/x' }, 'files:add-path', 'done', 'Added /srv/x'],
    ['files', 'remove-path', { pathId: 'p1' }, {}, 'files:remove-path', 'done', 'Removed p1'],
    ['events', 'export-events', {}, {}, 'events:export-events', 'done', 'Export done at '],
    ['dashboard', 'export-report', { origin: 'quick-export-report' }, { export_report: refuse('IO error: denied') }, 'dashboard:quick-export-report', 'failed', 'Export failed: IO error: denied'],
    ['integrity', 'verify-chain', {}, { verify_event_chain: { valid: true, total_events: 4 } }, 'integrity:verify-chain', 'done', 'Chain verified at '],
    ['events', 'verify-chain', {}, { verify_event_chain: { valid: false, first_invalid_sequence: 2 } }, 'events:verify-chain', 'failed', 'Chain verification FAILED at '],
    ['dashboard', 'verify-chain', { origin: 'quick-verify-chain' }, { verify_event_chain: refuse('IO error: gone') }, 'dashboard:quick-verify-chain', 'failed', 'Chain verification failed: IO error: gone'],
  ];
  for (const [view, action, data, answers, key, state, text] of cases) {
    const { app, store } = setup({ get_protected_paths: [], get_events: { events: [], total: 0 }, ...answers });
    store.setState({ currentView: view });
    const seen = [];
    store.subscribe((s) => { if (s.feedback[key] && s.feedback[key] !== seen.at(-1)) seen.push(s.feedback[key]); });
    await app.handleAction(action, data);
    const line = store.getState().feedback[key];
    assert.equal(seen[0].state, 'running', `${key}: progress first`);
    assert.equal(line.state, state, key);
    assert.ok(line.text.startsWith(text), `${key}: ${line.text}`);
    assert.deepEqual(Object.keys(store.getState().feedback), [key], 'no line elsewhere');
  }
});
