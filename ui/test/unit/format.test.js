import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  escapeHtml,
  truncate,
  shortenPath,
  formatBytes,
  formatRelativeTime,
  getStatusBadgeClass,
  joinPath,
  shortHash,
  formatDuration,
  errorText,
} from '../../src/format.js';
import { formatStatus, getStatusIconBg } from '../../src/views/dashboard.js';
import { formatEventType } from '../../src/event-kinds.js';

test('escapeHtml escapes the five markup characters and never prints undefined', () => {
  const cases = [
    [`<a href="x">Tom & Jerry's</a>`, '&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;'],
    ['plain', 'plain'],
    [42, '42'],
    [undefined, ''],
    [null, ''],
    ['&amp;', '&amp;amp;'],
  ];
  for (const [input, expected] of cases) assert.equal(escapeHtml(input), expected, String(input));
});

test('truncate keeps texts up to the maximum and cuts longer ones to max - 3 plus "..."', () => {
  const cases = [
    ['abcdef', 6, 'abcdef'],
    ['abcdefg', 6, 'abc...'],
    ['', 3, ''],
  ];
  for (const [text, max, expected] of cases) assert.equal(truncate(text, max), expected);
});

test('shortenPath', () => {
  const archive = 'C:\\Work\\Client\\Documents\\Reports\\Quarterly\\Archive';
  assert.equal(archive.length, 50);
  const cases = [
    ['50 characters stay whole by default', [archive], archive],
    ['long path keeps two parts each side', [archive, 40], 'C:\\Work\\...\\Quarterly\\Archive'],
    ['three parts are truncated instead', ['C:\\' + 'a'.repeat(30) + '\\' + 'b'.repeat(30), 40], 'C:\\' + 'a'.repeat(30) + '\\bbb...'],
    ['a Linux path keeps its slashes', ['/home/user/projects/secret/deep/folder/name-that-is-long', 20], '/home/.../folder/name-that-is-long'],
    ['a mixed path is shortened with slashes', ['C:\\Data/one/two/three/four/five/six/seven', 20], 'C:/Data/.../six/seven'],
    ['the result may exceed the maximum', ['a\\b\\c\\' + 'x'.repeat(60), 10], 'a\\b\\...\\c\\' + 'x'.repeat(60)],
    ['missing path is empty', [undefined], ''],
  ];
  for (const [name, args, expected] of cases) assert.equal(shortenPath(...args), expected, name);
});

test('formatBytes', () => {
  const cases = [
    [[0], '0 Bytes'],
    [[1023], '1023 Bytes'],
    [[1024], '1 KB'],
    [[1536], '1.5 KB'],
    [[1048576], '1 MB'],
    [[1048575], '1024 KB'],
    [[1073741824 * 5], '5 GB'],
    [[1099511627776 * 2], '2 TB'],
    [[1234567, 0], '1 MB'],
    [[1234567, -1], '1 MB'],
    [[1234567, 3], '1.177 MB'],
    [[undefined], '0 Bytes'],
  ];
  for (const [args, expected] of cases) assert.equal(formatBytes(...args), expected, JSON.stringify(args));
});

test('formatRelativeTime against a fixed clock', () => {
  const now = Date.parse('2026-03-01T12:00:00Z');
  const ago = (seconds) => new Date(now - seconds * 1000).toISOString();
  const cases = [
    [ago(59), 'just now'],
    [ago(59.9), 'just now'],
    [ago(60), '1 minute ago'],
    [ago(125), '2 minutes ago'],
    [ago(3600), '1 hour ago'],
    [ago(86400 * 2), '2 days ago'],
    [ago(86400 * 8), '1 week ago'],
    [ago(86400 * 31), '1 month ago'],
    [ago(86400 * 366), '1 year ago'],
    [new Date(now + 5000).toISOString(), 'just now'],
    ['not a date', 'just now'],
    ['2026-03-01T11:58:00.123456789Z', '1 minute ago'],
  ];
  for (const [input, expected] of cases) assert.equal(formatRelativeTime(input, now), expected, String(input));
});

test('status words, badge and tile classes fall back for unknown values', () => {
  const cases = [
    ['verified', 'badge-success', 'Secure', 'bg-ostrivan-success-bg text-ostrivan-success'],
    ['compromised', 'badge-error', 'Alert', 'bg-ostrivan-error-bg text-ostrivan-error'],
    ['modified', 'badge-warning', 'Unknown', 'bg-ostrivan-bg-hover text-ostrivan-text-muted'],
    ['scanning', 'badge-info', 'Scanning', 'bg-ostrivan-info-bg text-ostrivan-info'],
    ['unknown', 'badge-info', 'Unknown', 'bg-ostrivan-bg-hover text-ostrivan-text-muted'],
    ['constructor', 'badge-info', 'Unknown', 'bg-ostrivan-bg-hover text-ostrivan-text-muted'],
    [undefined, 'badge-info', 'Unknown', 'bg-ostrivan-bg-hover text-ostrivan-text-muted'],
  ];
  for (const [status, badge, word, tile] of cases) {
    assert.equal(getStatusBadgeClass(status), badge, `badge ${status}`);
    assert.equal(formatStatus(status), word, `word ${status}`);
    assert.equal(getStatusIconBg(status), tile, `tile ${status}`);
  }
  // A verified state that no scan of this session gave is never "Secure".
  assert.equal(formatStatus('verified', null, false), 'Verified earlier');
  assert.equal(formatStatus('compromised', null, false), 'Alert');
});

test('formatEventType labels the native kind names and passes others through', () => {
  const cases = [
    ['scancompleted', 'Scan Complete'],
    ['scanstarted', 'Scan Started'],
    ['securityalert', 'Integrity Alert'],
    ['chainverified', 'Chain Verification'],
    ['appstart', 'App Started'],
    ['settingschanged', 'Settings Changed'],
    ['app_start', 'app_start'],
    ['toString', 'toString'],
    [undefined, ''],
  ];
  for (const [type, label] of cases) assert.equal(formatEventType(type), label);
});

test('joinPath, shortHash, formatDuration and errorText', () => {
  assert.equal(joinPath('/srv/data', 'sub/a.txt'), '/srv/data/sub/a.txt');
  assert.equal(joinPath('/srv/data/', 'a.txt'), '/srv/data/a.txt');
  assert.equal(joinPath('/srv/file.txt', ''), '/srv/file.txt');
  const hash = 'ab'.repeat(32);
  assert.equal(shortHash(hash), 'abababababab...');
  assert.equal(shortHash('abc'), 'abc');
  assert.equal(shortHash(null), '');
  const durations = [[0, '0 ms'], [7, '7 ms'], [999, '999 ms'], [1000, '1.0s'], [2400, '2.4s'], [undefined, '0 ms']];
  for (const [ms, text] of durations) assert.equal(formatDuration(ms), text, String(ms));
  assert.equal(errorText('IO error: boom'), 'IO error: boom');
  assert.equal(errorText(new Error('Load failed')), 'Load failed');
  assert.equal(errorText(null), 'null');
});
