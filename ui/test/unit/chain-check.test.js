import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chainCheckFrom, isEventInvalid, whenChecked } from '../../src/chain-check.js';
import { clockTime } from '../../src/format.js';
import { chainTimeLine } from '../../src/views/chain-states.js';
import { formatEventType } from '../../src/event-kinds.js';
import { Store } from '../../src/store.js';
import { EventLogView } from '../../src/views/event-log.js';
import { escapeHtml } from '../../src/format.js';

const AT = '2026-03-01T14:02:00.000Z';
const failed = {
  valid: false, total_events: 9, verified_events: 7, first_invalid_sequence: 4,
  errors: ['Event 6f1c-aa (seq 4): Hash verification failed', 'Event 77b0-cc (seq 6): Signature verification failed'],
};

test('a verification keeps its time, whether it was the start-up check, and the events it refused', () => {
  assert.deepEqual(chainCheckFrom(failed, AT, true), {
    at: AT, atStart: true, valid: false, firstInvalidSequence: 4, invalidEventIds: ['6f1c-aa', '77b0-cc'],
    errors: failed.errors, errorCount: 2,
  });
  assert.deepEqual(chainCheckFrom({ valid: true, first_invalid_sequence: null, errors: [] }, AT), {
    at: AT, atStart: false, valid: true, firstInvalidSequence: null, invalidEventIds: [], errors: [], errorCount: 0,
  });
  assert.deepEqual(chainCheckFrom(null, AT).invalidEventIds, []);
});

test('the events marked invalid: by the ids the verification names, else by the first invalid sequence', () => {
  const event = (id, sequence) => ({ id, sequence });
  const named = chainCheckFrom(failed, AT);
  const unnamed = chainCheckFrom({ ...failed, errors: ['something else'] }, AT);
  const cases = [
    [named, event('6f1c-aa', 4), true],
    [named, event('77b0-cc', 6), true],
    [named, event('other', 4), false, 'a repeated sequence of a trimmed chain is not the named event'],
    [unnamed, event('x', 4), true],
    [unnamed, event('y', 5), false],
    [chainCheckFrom({ valid: true, errors: [] }, AT), event('6f1c-aa', 4), false],
    [null, event('6f1c-aa', 4), false],
  ];
  for (const [check, e, expected, why] of cases) assert.equal(isEventInvalid(e, check), expected, why ?? JSON.stringify(e));
});

test('the chain line says when the shown outcome was reached', () => {
  const now = Date.parse(AT) + 3 * 60 * 1000;
  const clock = clockTime(AT);
  assert.match(clock, /^\d\d:\d\d/, 'hours and minutes');
  const later = { ...chainCheckFrom({ valid: true, errors: [] }, AT), atStart: false };
  const cases = [
    [{ chainStatus: 'valid', chainCheck: chainCheckFrom({ valid: true, errors: [] }, AT, true) }, `Verified at start, ${clock}`],
    [{ chainStatus: 'valid', chainCheck: later }, 'Verified 3 minutes ago'],
    [{ chainStatus: 'invalid', chainCheck: chainCheckFrom(failed, AT) }, 'Failed 3 minutes ago - first invalid event #4'],
    [{ chainStatus: 'invalid', chainCheck: chainCheckFrom({ ...failed, first_invalid_sequence: null }, AT, true) }, `Failed at start, ${clock}`],
    // A false flag in the initialize reply: a check of this native run failed, time unknown.
    [{ chainStatus: 'invalid', chainCheck: null }, 'Failed in an earlier check of this run'],
    [{ chainStatus: 'unverified', chainCheck: null }, null],
    [{ chainStatus: 'verifying', chainCheck: later }, null],
  ];
  for (const [state, expected] of cases) assert.equal(chainTimeLine(state, now), expected, JSON.stringify(state));
  assert.equal(whenChecked(null), null);
});

test('every stored message is shown as it was signed, byte for byte', () => {
  const messages = [
    'Scan completed: 1 paths, 1 total files',
    'Scan completed: 11 paths, 21 total files',
    'Added protected path: /srv/1 paths, 1 total files',
    'Integrity violation detected in: /srv/a&b <c>',
    'Event chain cut: events after #7 written in this session are missing',
    '  two  spaces\tand a tab  ',
  ];
  const events = messages.map((message, i) => ({ id: `e${i}`, sequence: i, timestamp: AT, event_type: 'scancompleted', severity: 'info', message, has_signature: true }));
  const store = new Store();
  store.setState({ loading: false, events, eventsTotal: events.length });
  const html = new EventLogView(store).render();
  const shown = [...html.matchAll(/data-event-message>([^<]*)<\/p>/g)].map((m) => m[1]);
  assert.deepEqual(shown, messages.map(escapeHtml));
  assert.equal(formatEventType('chainverified'), 'Chain Verification', 'the kind also records failed checks');
});

test('an alert row lists the files its alert recorded: kind, path and both short hashes, a batch at a time', () => {
  const H = (c) => c.repeat(64);
  const files = Array.from({ length: 25 }, (_, i) => ({
    change: ['modified', 'new', 'deleted'][i % 3], path: `sub/f${String(i).padStart(2, '0')}.txt`,
    previous_hash: i % 3 === 1 ? null : H('a'), current_hash: i % 3 === 2 ? null : H('b'),
  })).reverse();
  const alert = (data) => ({ id: 'al', sequence: 5, timestamp: AT, event_type: 'securityalert', severity: 'critical', message: 'Integrity violation detected in: /srv/app', has_signature: true, data });
  const base = { deleted_files: 8, modified_files: 9, path: '/srv/app', changed_files: files, changed_files_total: 25, changed_files_truncated: false };
  const render = (event, alertFilesShown = {}) => {
    const store = new Store();
    store.setState({ loading: false, events: [event], eventsTotal: 1, alertFilesShown });
    return new EventLogView(store).render();
  };
  const rows = (html) => [...html.matchAll(/data-alert-file="([^"]*)">[\s\S]*?badge (badge-\w+) flex-shrink-0">(\w+)<[\s\S]*?title="([^"]*)">[^<]*<\/span>\s*<span class="font-mono text-ostrivan-text-muted flex-shrink-0" title="[^"]*">([^<]*)</g)]
    .map((m) => [m[1], m[3], m[4], m[5]]);
  const first = rows(render(alert(base)));
  assert.equal(first.length, 10);
  assert.deepEqual(first.map((r) => r[0]), Array.from({ length: 10 }, (_, i) => `sub/f${String(i).padStart(2, '0')}.txt`), 'in path order');
  assert.deepEqual(first[0], ['sub/f00.txt', 'modified', '/srv/app/sub/f00.txt', 'aaaaaaaa... &rarr; bbbbbbbb...']);
  assert.deepEqual(first[1].slice(1), ['new', '/srv/app/sub/f01.txt', '- &rarr; bbbbbbbb...']);
  assert.deepEqual(first[2].slice(1), ['deleted', '/srv/app/sub/f02.txt', 'aaaaaaaa... &rarr; -']);
  const html = render(alert(base));
  assert.ok(html.includes('>25 changed files</p>') && html.includes('data-action="alert-files-more" data-event="al">Show the other 15</button>'));
  assert.equal(rows(render(alert(base), { al: 110 })).length, 25);

  const cases = [
    // [what, data, head text or null for no list]
    ['a capped list says how much of the total it lists, and in which order', { ...base, reason: 'changed', changed_files_total: 7000, changed_files_truncated: true }, '25 of 7,000 changes listed: deleted and modified first'],
    ['an older capped list, in walk order, names no order', { ...base, changed_files_total: 7000, changed_files_truncated: true }, '25 of 7,000 changes listed'],
    ['a folder gone with its baseline lists none', { deleted_files: 3, modified_files: 0, path: '/srv/app', reason: 'not_found', baseline: 'missing', changed_files: [], changed_files_total: 3, changed_files_truncated: false }, '3 changed files, none listed'],
    ['an alert of an older program has counts only', { deleted_files: 1, modified_files: 0, path: '/srv/app' }, null],
    ['a chain alert names no file', { chain: 'cut', last_known_sequence: 7, missing_events: 2 }, null],
  ];
  for (const [what, data, head] of cases) {
    const out = render(alert(data));
    if (head === null) assert.ok(!out.includes('data-alert-files'), what);
    else assert.ok(out.includes(`>${head}</p>`), what);
  }
  assert.ok(render(alert({ ...base, baseline: 'missing' })).includes('The baseline of this folder was missing'));
  // An alert that names its reason keeps the native order: deleted, modified, new.
  const native = [...files].sort((a, b) => ['deleted', 'modified', 'new'].indexOf(a.change) - ['deleted', 'modified', 'new'].indexOf(b.change) || (a.path < b.path ? -1 : 1));
  assert.deepEqual(rows(render(alert({ ...base, reason: 'changed', changed_files: native }))).map((r) => r[0]), native.slice(0, 10).map((f) => f.path));
  assert.ok(!render({ ...alert(base), event_type: 'scancompleted' }).includes('data-alert-files'), 'only alerts list files');
});
