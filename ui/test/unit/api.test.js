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
  const paths = reply.state.protected_paths;
  assert.deepEqual(paths.map((p) => [p.path, p.file_count, p.status, 'id' in p]), [
    ['C:\\Projects\\MyApp', 156, 'verified', false],
    ['C:\\Config\\Sensitive', 23, 'verified', false],
  ]);
  assert.equal(reply.state.integrity_status, 'verified');
  assert.ok(Date.now() - Date.parse(reply.state.last_scan_time) < 5000);

  const listed = await api.getProtectedPaths();
  assert.deepEqual(listed.map((p) => p.id), ['1', '2']);
  assert.ok(listed.every((p) => typeof p.last_scan === 'string'));

  const scan = await api.scanIntegrity();
  const sum = (key) => scan.reduce((n, r) => n + r[key], 0);
  assert.deepEqual(
    [sum('total_files'), sum('modified_files'), sum('deleted_files'), sum('new_files'), sum('scan_duration_ms')],
    [179, 0, 0, 0, 2400],
  );

  const events = (await api.getEvents()).events;
  assert.deepEqual(events.map((e) => [e.id, e.event_type, e.severity]), [['1', 'scan_complete', 'info'], ['2', 'path_added', 'info']]);
  assert.equal(events[1].message, 'Protected path added: C:\\Projects\\MyApp');
  assert.equal(Date.parse(events[0].timestamp) - Date.parse(events[1].timestamp), 3600000);

  const tree = await api.getFileTree('1');
  const files = [...tree.children[0].children, tree.children[1]];
  assert.deepEqual(files.map((f) => [f.is_dir, f.status, f.hash]), [
    [false, 'verified', 'a1b2c3...'], [false, 'verified', 'd4e5f6...'], [false, 'verified', 'g7h8i9...'],
  ]);

  for (const other of [api.verifyEventChain(), api.selectDirectory(), api.exportReport(), api.getSettings()]) {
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
