// How the Dashboard's and the Event Log's chain cards and the Integrity Check's
// chain box show the store's `chainStatus`. Only "valid", the answer of a
// verification made in this session, looks verified.
import { icon } from '../icons.js';
import { escapeHtml, formatFullDateTime, pick } from '../format.js';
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
  if (state.chainStatus === 'valid' && when) return `Verified ${when}`;
  if (state.chainStatus !== 'invalid') return null;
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

// The failed verification's own texts, as it gave them ("Events after #7
// written in this session are missing"): they say what was found.
export function renderChainErrors(state, classes = 'text-xs text-ostrivan-error break-words mt-1') {
  const check = state.chainCheck;
  if (state.chainStatus !== 'invalid' || !check || check.valid || !(check.errors?.length > 0)) return '';
  const more = check.errorCount > check.errors.length ? `<p class="${classes}">and ${check.errorCount - check.errors.length} more</p>` : '';
  return check.errors.map((e) => `<p class="${classes}" data-chain-error>${escapeHtml(e)}</p>`).join('') + more;
}
