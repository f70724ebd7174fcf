// What the user sees beside a control that runs a command: a line that says the
// command is running, then what it answered or why it failed. Each line is kept
// under the view and the control it was started from, so the answer appears
// where the click was. An answer is news only until something newer happens:
// the next action, a scan's result (which makes every earlier answer about the
// folders old) or leaving the view replaces it. Lines of commands still
// running stay, so that their answers land where their clicks were.
import { clockTime, countOf } from './format.js';
import { scanOutcome } from './status.js';

export function feedbackKey(view, action, id) {
  return id === undefined || id === null || id === '' ? `${view}:${action}` : `${view}:${action}:${id}`;
}

// The lines that are still news once something newer happened: those of the
// commands still running.
export function withoutAnswers(feedback) {
  return Object.fromEntries(Object.entries(feedback ?? {}).filter(([, entry]) => entry?.state === 'running'));
}

export function running(text) {
  return { state: 'running', text };
}

export function done(text) {
  return { state: 'done', text };
}

// Done, but not as hoped: no tick for a scan that did not reach every folder.
export function warning(text) {
  return { state: 'warning', text };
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

// The line beside a full scan's button: what its reply says overall.
export function scanFeedback(results, at = clockTime()) {
  const list = Array.isArray(results) ? results : [];
  switch (scanOutcome(results)) {
    case 'compromised':
      return failed(`Scan finished at ${at}: changes found`);
    case 'incomplete': {
      const missed = list.filter((r) => r?.status !== 'verified' && r?.status !== 'compromised').length;
      return warning(`Scan finished at ${at}: incomplete, ${missed > 0 ? `${countOf(missed, 'folder')} not scanned` : 'no outcome'}`);
    }
    default:
      return done(`Scan finished at ${at}`);
  }
}

// `folder` is the folder's status once its facts were read again (status.js,
// folderStatus): a folder not found says so.
export function scanPathFeedback(result, folder = null, at = clockTime()) {
  // A first scan compared nothing: the facts mark it (scan-results.js, markBaselines).
  if (result?.baseline === true) {
    return done(`Scan finished at ${at}: baseline recorded, ${countOf(Number(result.total_files) || 0, 'file')}`);
  }
  if (result?.status === 'compromised' && folder?.status === 'vanished') return failed(`Scan finished at ${at}: folder not found`);
  switch (scanOutcome(result)) {
    case 'compromised':
      return failed(`Scan finished at ${at}: changes found`);
    case 'incomplete':
      return warning(`Scan finished at ${at}: no outcome`);
    default:
      return done(`Scan finished at ${at}: verified`);
  }
}
