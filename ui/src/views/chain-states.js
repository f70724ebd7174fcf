// How the Dashboard's and the Event Log's chain cards and the Integrity Check's
// chain box show the chain's state (status.js, chainView). Only "valid", a
// verification of this run that passed, looks verified, and never while the
// chain holds a recorded finding that events were lost.
import { icon } from '../icons.js';
import { escapeHtml, formatDate, formatFullDateTime, pick } from '../format.js';
import { chainView } from '../status.js';
import { whenChecked } from '../chain-check.js';

const STATES = {
  valid: {
    title: 'Event Chain Verified',
    description: 'All events are cryptographically linked and unmodified',
    tileClass: 'bg-ostrivan-success-bg',
    icon: 'lock',
    iconClass: 'w-6 h-6 text-ostrivan-success',
    dotClass: 'status-dot-success',
    line: 'Chain intact - no tampering detected',
  },
  invalid: {
    title: 'Chain Integrity Alert',
    description: 'Potential tampering detected in the event chain',
    tileClass: 'bg-ostrivan-error-bg',
    icon: 'shieldAlert',
    iconClass: 'w-6 h-6 text-ostrivan-error',
    dotClass: 'status-dot-error',
    line: 'Chain integrity compromised',
  },
  verifying: {
    title: 'Verifying Event Chain',
    description: 'Checking the hash and link of every event...',
    tileClass: 'bg-ostrivan-info-bg',
    icon: 'loader',
    iconClass: 'w-6 h-6 text-ostrivan-info animate-spin',
    dotClass: 'bg-ostrivan-info animate-pulse',
    line: 'Verifying the event chain...',
  },
  unverified: {
    title: 'Chain Not Verified',
    description: 'The event chain has not been verified in this session',
    tileClass: 'bg-ostrivan-bg-hover',
    icon: 'shield',
    iconClass: 'w-6 h-6 text-ostrivan-text-muted',
    dotClass: 'bg-ostrivan-text-muted',
    line: 'Not verified in this session',
  },
};

// What a record of tampering with the chain says, per kind (status.js,
// chainRecord): the card's title, the sentence that says what happened, what
// a later check is intact since, and the short form the alert lines use.
const RECORDS = {
  cut: { title: 'Events Cut From the Chain', sentence: 'Events were cut from the chain', since: 'the cut', short: 'Event chain cut' },
  changed: { title: 'Chain Event Changed', sentence: 'An event of the chain was changed after it was written', since: 'the change', short: 'Event chain changed' },
  missing: { title: 'Event Chain Was Missing', sentence: 'The event chain was missing at start', since: 'the missing chain', short: 'Event chain was missing' },
  empty: { title: 'Event Chain Was Empty', sentence: 'The event chain was empty at start', since: 'the empty chain', short: 'Event chain was empty' },
  view_missing: { title: 'Chain Record Missing', sentence: 'The kept record of the chain was missing at start', since: 'the missing record', short: 'Chain record was missing' },
  view_unreadable: { title: 'Chain Record Unreadable', sentence: 'The kept record of the chain could not be read or its signature failed', since: 'the unreadable record', short: 'Chain record was unreadable' },
};

function recordWords(record) {
  return pick(RECORDS, record?.kind, 'cut');
}

// When the finding was made: "recorded Mar 3, 2026, 14:02", "found at this
// start" when its record could not be written.
export function recordedWhen(record) {
  if (record?.at) return `recorded ${formatDate(record.at)}`;
  return 'found at this start';
}

// "Event chain cut, recorded Mar 3, 2026, 14:02": the alert line of the
// sidebar, the Status tile and the Dashboard's card.
export function chainRecordLine(record) {
  return `${recordWords(record).short}, ${recordedWhen(record)}`;
}

// What happened, as the chain's cards say it: "Events were cut from the
// chain", with what the record's own message tells beyond its kind ("Event
// chain cut: 2 events up to #13 written in this session are missing" gives
// "...: 2 events up to #13 written in this session are missing").
export function chainRecordSentence(record) {
  const { sentence } = recordWords(record);
  const message = typeof record?.message === 'string' ? record.message : '';
  const colon = message.indexOf(': ');
  const detail = colon > 0 ? message.slice(colon + 2).trim() : '';
  return detail ? `${sentence}: ${detail}` : sentence;
}

// The look of the chain's state as status.js (chainView) decides it. A record
// of tampering looks as a failed check does: events were lost either way.
export function chainLook(view) {
  if (view?.status === 'verifying' && view.waiting) {
    return { ...STATES.verifying, description: 'Waiting for the scan to finish, then checking every event...', line: 'Waiting for the scan to finish...' };
  }
  // A check that failed on what this start found says what that was.
  if (view?.status === 'invalid' && view.record?.atStart) {
    return { ...STATES.invalid, title: recordWords(view.record).title, description: chainRecordSentence(view.record), line: recordWords(view.record).sentence };
  }
  if (view?.status !== 'recorded') return chainState(view?.status);
  return {
    ...STATES.invalid,
    title: recordWords(view.record).title,
    description: chainRecordSentence(view.record),
    line: chainRecordSentence(view.record),
  };
}

export function chainState(status) {
  return pick(STATES, status, 'unverified');
}

// The state's icon on its tile, as the Dashboard and the Event Log cards lead with it.
export function renderChainTile(chain) {
  return `<div class="w-12 h-12 rounded-lg ${chain.tileClass} flex items-center justify-center flex-shrink-0">
    ${icon(chain.icon, chain.iconClass)}
  </div>`;
}

// The line that says when the shown outcome was reached: "Verified at start,
// 14:02", "Verified 3 minutes ago", "Failed 2 minutes ago - first invalid event
// #5"; null while nothing of this page's own is shown.
export function chainTimeLine(state, now = Date.now()) {
  const check = state.chainCheck;
  const when = whenChecked(check, now);
  const view = chainView(state);
  if (view.status === 'recorded') {
    const recorded = view.record.at ? `${recordWords(view.record).since} recorded on ${formatDate(view.record.at)}` : `${recordWords(view.record).since} found at this start`;
    if (view.verified) return `Verified ${when ?? 'in this run'}: intact since ${recorded}`;
    return `Not verified since ${recorded}`;
  }
  if (view.status === 'valid') return `Verified ${when ?? 'in this run'}`;
  if (view.status !== 'invalid') return null;
  if (!when) return 'Failed in an earlier check of this run';
  const first = check.firstInvalidSequence === null ? '' : ` - first invalid event #${check.firstInvalidSequence}`;
  return `Failed ${when}${first}`;
}

// The line as markup, with the full date and time as its tooltip.
export function renderChainTimeLine(state, classes = 'text-xs text-ostrivan-text-muted') {
  const line = chainTimeLine(state);
  if (!line) return '';
  const title = state.chainCheck?.at ? ` title="${escapeHtml(formatFullDateTime(state.chainCheck.at))}"` : '';
  return `<p class="${classes}" data-chain-checked><span${title}>${escapeHtml(line)}</span></p>`;
}

// The way from a record of tampering to the alert that holds it.
export function renderChainRecordLink(state, classes = 'btn btn-secondary text-sm mt-3', label = 'Open the alert') {
  const view = chainView(state);
  if (view.status !== 'recorded' || !view.record.eventId) return '';
  return `<button class="${classes}" data-action="show-event" data-event="${escapeHtml(view.record.eventId)}" data-chain-record="${escapeHtml(view.record.kind)}">${escapeHtml(label)}</button>`;
}

// The failed verification's own texts, as it gave them ("Events after #7
// written in this session are missing"): they say what was found.
// A finding of this start is already the card's own sentence, so it is not
// said again below it.
export function renderChainErrors(state, classes = 'text-xs text-ostrivan-error break-words mt-1') {
  const check = state.chainCheck;
  const view = chainView(state);
  if (view.status !== 'invalid' || !check || check.valid || !(check.errors?.length > 0)) return '';
  const told = view.record?.atStart ? chainRecordSentence(view.record) : '';
  const errors = check.errors.filter((e) => !told.includes(e));
  const more = check.errorCount > check.errors.length ? `<p class="${classes}">and ${check.errorCount - check.errors.length} more</p>` : '';
  return errors.map((e) => `<p class="${classes}" data-chain-error>${escapeHtml(e)}</p>`).join('') + more;
}
