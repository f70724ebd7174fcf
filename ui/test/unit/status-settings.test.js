import { test } from 'node:test';
import assert from 'node:assert/strict';
import { nativeToPage, pageToNative } from '../../src/settings-map.js';

const NATIVE = {
  auto_scan: false,
  scan_interval_minutes: 15,
  notify_on_change: true,
  notify_on_scan_complete: false,
  exclude_patterns: ['*.tmp', '.git'],
  hash_algorithm: 'sha256',
  preserve_event_chain: true,
  max_event_history: 10000,
};

test('native settings become page settings for the keys that have a counterpart', () => {
  assert.deepEqual(nativeToPage(NATIVE), {
    autoScan: false,
    scanInterval: 900,
    notificationsEnabled: false,
    alertOnViolation: true,
  });
  assert.deepEqual(nativeToPage({ auto_scan: true }), { autoScan: true });
  assert.deepEqual(nativeToPage(null), {});
});

test('page settings go back with all eight native keys and the unseen four unchanged', () => {
  const page = {
    ...nativeToPage(NATIVE),
    autoScan: true,
    theme: 'dark',
    strictMode: true,
    realtimeMonitoring: false,
    verifyChainOnStartup: true,
  };
  const sent = pageToNative(page, NATIVE);
  assert.deepEqual(sent, { ...NATIVE, auto_scan: true });
  assert.deepEqual(Object.keys(sent).sort(), Object.keys(NATIVE).sort());
  assert.notEqual(sent, NATIVE);
  assert.equal(NATIVE.auto_scan, false, 'the base object is not changed');
});

test('conversions of single page values', () => {
  const cases = [
    [{ scanInterval: 3600 }, { scan_interval_minutes: 60 }],
    [{ scanInterval: 90 }, { scan_interval_minutes: 2 }],
    [{ scanInterval: -60 }, { scan_interval_minutes: 0 }],
    [{ scanInterval: 1e15 }, { scan_interval_minutes: 4294967295 }],
    [{ scanInterval: 'soon' }, {}],
    [{ alertOnViolation: undefined }, { notify_on_change: true }],
    [{ alertOnViolation: false }, { notify_on_change: false }],
    [{ notificationsEnabled: 1 }, { notify_on_scan_complete: true }],
    [{ autoScan: 0 }, { auto_scan: false }],
    [{ theme: 'dark' }, {}],
  ];
  for (const [page, expected] of cases) assert.deepEqual(pageToNative(page), expected, JSON.stringify(page));
});
