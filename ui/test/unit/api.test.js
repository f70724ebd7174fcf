import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BackendApi, API_PREFIX } from '../../src/api.js';

function bridged(answer = async () => 'ok') {
  const calls = [];
  const invoke = async (cmd, args) => {
    calls.push([cmd, args]);
    return answer(cmd, args);
  };
  return { api: new BackendApi({ nativeBridge: { core: { invoke } } }), calls };
}

test('each method sends its command with its named arguments', async () => {
  const { api, calls } = bridged();
  assert.equal(api.ready, true);
  const cases = [
    [() => api.initialize(), ['initialize', {}]],
    [() => api.getProtectedPaths(), ['get_protected_paths', {}]],
    [() => api.addProtectedPath('/a'), ['add_protected_path', { path: '/a' }]],
    [() => api.removeProtectedPath('id-1'), ['remove_protected_path', { pathId: 'id-1' }]],
    [() => api.scanIntegrity(), ['scan_integrity', {}]],
    [() => api.scanPath('id-2'), ['scan_path', { pathId: 'id-2' }]],
    [() => api.getFileTree('id-3'), ['get_file_tree', { pathId: 'id-3' }]],
    [() => api.verifyFile('/f'), ['verify_file', { filePath: '/f' }]],
    [() => api.getEvents(), ['get_events', { limit: 50 }]],
    [() => api.getEvents(5), ['get_events', { limit: 5 }]],
    [() => api.getEvents(50, 100), ['get_events', { offset: 100, limit: 50 }]],
    [() => api.verifyEventChain(), ['verify_event_chain', {}]],
    [() => api.getSettings(), ['get_settings', {}]],
    [() => api.updateSettings({ auto_scan: true }), ['update_settings', { settings: { auto_scan: true } }]],
    [() => api.selectDirectory(), ['select_directory', {}]],
    [() => api.exportReport(), ['export_report', { format: 'json' }]],
    [() => api.exportReport('txt'), ['export_report', { format: 'txt' }]],
  ];
  for (const [call, expected] of cases) {
    calls.length = 0;
    assert.equal(await call(), 'ok');
    assert.deepEqual(calls, [expected]);
  }
  assert.equal(typeof api.login, 'undefined');
});

test('a failing command is logged with its name and fails with the same error', async (t) => {
  const errorLog = t.mock.method(console, 'error', () => {});
  const { api } = bridged(async () => {
    throw 'Path not found';
  });
  await assert.rejects(api.removeProtectedPath('x'), (e) => e === 'Path not found');
  assert.deepEqual(errorLog.mock.calls[0].arguments, [`${API_PREFIX}Command failed: remove_protected_path`, 'Path not found']);
});

const RECORD_KEYS = ['id', 'path', 'added_at', 'last_scan', 'file_count', 'status', 'merkle_root', 'directory_count', 'total_size'];
const SETTINGS_KEYS = ['auto_scan', 'scan_interval_minutes', 'notify_on_change', 'notify_on_scan_complete', 'exclude_patterns', 'hash_algorithm', 'preserve_event_chain', 'max_event_history'];
const SUMMARY_KEYS = ['id', 'sequence', 'timestamp', 'event_type', 'severity', 'message', 'has_signature', 'data'];
const RESULT_KEYS = ['path_id', 'path', 'status', 'total_files', 'verified_files', 'modified_files', 'new_files', 'deleted_files', 'merkle_root', 'scan_duration_ms', 'errors', 'changed_files', 'changed_files_truncated'];
const TREE_KEYS = ['path', 'name', 'is_dir', 'size', 'hash', 'status', 'children'];

test('without a bridge the wrapper warns once and answers samples', async (t) => {
  const warn = t.mock.method(console, 'warn', () => {});
  for (const globalObject of [{}, { nativeBridge: {} }, { nativeBridge: { core: { invoke: 'no' } } }]) {
    assert.equal(new BackendApi(globalObject).ready, false);
  }
  assert.equal(warn.mock.callCount(), 3);
  assert.match(warn.mock.calls[0].arguments[0], /^\[Ostrivan Halvek API\] .*not available.*development mode\?$/);

  const api = new BackendApi({});
  warn.mock.resetCalls();
  const reply = await api.initialize();
  assert.deepEqual(warn.mock.calls[0].arguments, [`${API_PREFIX}Mock call: initialize`, {}]);
  // Member for member the native replies, so the page reads them as it reads real ones.
  assert.deepEqual(Object.keys(reply), ['state', 'summary', 'recent_events', 'facts']);
  assert.deepEqual(Object.keys(reply.state), ['protected_paths', 'settings', 'integrity_status', 'last_scan_time', 'event_chain_valid']);
  const paths = reply.state.protected_paths;
  for (const record of paths) assert.deepEqual(Object.keys(record), RECORD_KEYS);
  assert.deepEqual(paths.map((p) => [p.id, p.path, p.file_count, p.status]), [
    ['1', 'C:\\Projects\\MyApp', 156, 'verified'],
    ['2', 'C:\\Config\\Sensitive', 23, 'verified'],
  ]);
  assert.deepEqual(Object.keys(reply.state.settings), SETTINGS_KEYS);
  assert.ok(Date.now() - Date.parse(reply.state.last_scan_time) < 5000);
  for (const event of reply.recent_events) assert.deepEqual(Object.keys(event), SUMMARY_KEYS);

  assert.deepEqual((await api.getProtectedPaths()).map((p) => [p.id, p.merkle_root]), paths.map((p) => [p.id, p.merkle_root]));

  const scan = await api.scanIntegrity();
  for (const result of scan) assert.deepEqual(Object.keys(result), RESULT_KEYS);
  const sum = (key) => scan.reduce((n, r) => n + r[key], 0);
  assert.deepEqual(
    [sum('total_files'), sum('modified_files'), sum('deleted_files'), sum('new_files'), sum('scan_duration_ms')],
    [179, 0, 0, 0, 2400],
  );
  assert.deepEqual(Object.keys(await api.scanPath('2')), RESULT_KEYS);
  assert.equal((await api.scanPath('2')).path, 'C:\\Config\\Sensitive');

  const page = await api.getEvents();
  assert.deepEqual(Object.keys(page), ['events', 'total', 'stats']);
  assert.equal(page.total, page.events.length);
  assert.deepEqual(page.events.map((e) => e.sequence), [7, 6, 5, 4, 3, 2, 1, 0], 'newest first');
  assert.deepEqual((await api.getEvents(50, 6)).events.map((e) => e.sequence), [1, 0]);
  assert.deepEqual(Object.keys(await api.verifyEventChain()), ['valid', 'total_events', 'verified_events', 'first_invalid_sequence', 'errors']);

  const tree = await api.getFileTree('1');
  const files = [...tree.children[0].children, tree.children[1]];
  for (const node of [tree, ...tree.children, ...files]) assert.deepEqual(Object.keys(node), TREE_KEYS);
  assert.deepEqual(files.map((f) => [f.is_dir, f.hash.length]), [[false, 64], [false, 64], [false, 64]]);
  assert.deepEqual(Object.keys(await api.verifyFile('/f')), ['path', 'verified', 'expected_hash', 'actual_hash']);
  assert.deepEqual(Object.keys(await api.getSettings()), SETTINGS_KEYS);

  for (const other of [api.selectDirectory(), api.exportReport(), api.updateSettings({})]) {
    assert.equal(await other, null);
  }
});

test('the samples are built anew on every call', async (t) => {
  t.mock.method(console, 'warn', () => {});
  const api = new BackendApi({});
  const first = await api.getProtectedPaths();
  first[0].path = 'changed';
  assert.equal((await api.getProtectedPaths())[0].path, 'C:\\Projects\\MyApp');
});
