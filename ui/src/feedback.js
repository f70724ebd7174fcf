// What the user sees beside a control that runs a command: a line that says the
// command is running, then what it answered or why it failed. Each line is kept
// under the view and the control it was started from, so the answer appears
// where the click was, and stays until the same control runs again.
import { clockTime, countOf } from './format.js';

export function feedbackKey(view, action, id) {
  return id === undefined || id === null || id === '' ? `${view}:${action}` : `${view}:${action}:${id}`;
}

export function running(text) {
  return { state: 'running', text };
}

export function done(text) {
  return { state: 'done', text };
}

export function failed(text) {
  return { state: 'failed', text };
}

export function chainFeedback(verification, at = clockTime()) {
  if (verification?.valid === true) {
    return done(`Chain verified at ${at}: ${countOf(Number(verification.total_events) || 0, 'event')} intact`);
  }
  const sequence = verification?.first_invalid_sequence;
  const where = typeof sequence === 'number' ? ` from event #${sequence}` : '';
  return failed(`Chain verification FAILED at ${at}: the chain is broken${where}`);
}

export function scanPathFeedback(result, at = clockTime()) {
  // A first scan compared nothing (see isBaselineScan).
  if (result?.baseline === true) {
    return done(`Scan finished at ${at}: baseline recorded, ${countOf(Number(result.total_files) || 0, 'file')}`);
  }
  const status = typeof result?.status === 'string' ? result.status : 'unknown';
  return status === 'compromised'
    ? failed(`Scan finished at ${at}: changes found`)
    : done(`Scan finished at ${at}: ${status}`);
}
