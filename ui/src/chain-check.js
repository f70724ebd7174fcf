// What the page keeps of a verification of the event chain: when it ran,
// whether it was the check at start-up, and which events it found invalid, so
// that the chain's state is never shown without its time and a broken event is
// never shown as a good one.
import { clockTime, formatRelativeTime } from './format.js';

// The verification names each event it refuses as "Event <id> (seq <n>): ..."
// or, for an event this session wrote that was changed since, "Event <id>
// (seq <n>) written in this session was changed". A cut names no event.
const ERROR_EVENT = /^Event (.+?) \(seq \d+\)(?:: | written in this session)/;

// The verification's own texts shown with its outcome, at most this many.
const SHOWN_ERRORS = 3;

export function chainCheckFrom(verification, at, atStart = false) {
  const errors = Array.isArray(verification?.errors) ? verification.errors : [];
  const first = verification?.first_invalid_sequence;
  return {
    at,
    atStart: atStart === true,
    valid: verification?.valid === true,
    firstInvalidSequence: Number.isInteger(first) ? first : null,
    errors: errors.slice(0, SHOWN_ERRORS).map(String),
    errorCount: errors.length,
    invalidEventIds: errors.map((e) => ERROR_EVENT.exec(String(e))?.[1]).filter((id) => id !== undefined),
  };
}

// An event the last verification refused. By id where the verification named
// it; by the first invalid sequence when it named none (sequences repeat once
// the chain is trimmed, ids never do).
export function isEventInvalid(event, check) {
  if (!check || check.valid || !event) return false;
  if (check.invalidEventIds.length > 0) return check.invalidEventIds.includes(event.id);
  return check.firstInvalidSequence !== null && event.sequence === check.firstInvalidSequence;
}

// When the shown verification ran: "at start, 14:02" for the check at start-up,
// else its age ("3 minutes ago"). Null when no verification of this page has
// answered.
export function whenChecked(check, now = Date.now()) {
  if (!check?.at) return null;
  return check.atStart ? `at start, ${clockTime(check.at)}` : formatRelativeTime(check.at, now);
}
