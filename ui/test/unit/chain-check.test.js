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
