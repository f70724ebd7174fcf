// The state of the event chain and the timeline of the chain's real events,
// newest first, with the filter tabs and search over the events loaded so far.
import { icon } from '../icons.js';
import { TAB_OTHER, TAB_SELECTED } from './tabs.js';
import { renderFeedback } from './action-feedback.js';
import { escapeHtml, formatDate, formatRelativeTime, groupDigits, pick } from '../format.js';
import { EVENT_FILTERS, filterEvents, formatEventType, severityLook } from '../event-kinds.js';
import { chainLook, renderChainErrors, renderChainRecordLink, renderChainTile, renderChainTimeLine } from './chain-states.js';
import { chainView } from '../status.js';
import { isEventInvalid } from '../chain-check.js';
import { renderAlertFiles } from './alert-files.js';

export const SEVERITY_STYLES = {
  info: { icon: 'info', color: 'text-ostrivan-info', bg: 'bg-ostrivan-info-bg', line: 'bg-ostrivan-info' },
  success: { icon: 'check', color: 'text-ostrivan-success', bg: 'bg-ostrivan-success-bg', line: 'bg-ostrivan-success' },
  warning: { icon: 'alertTriangle', color: 'text-ostrivan-warning', bg: 'bg-ostrivan-warning-bg', line: 'bg-ostrivan-warning' },
  error: { icon: 'x', color: 'text-ostrivan-error', bg: 'bg-ostrivan-error-bg', line: 'bg-ostrivan-error' },
};


export class EventLogView {
  constructor(store, api) {
    this.store = store;
    this.api = api;
  }

  render() {
    const state = this.store.getState();
    const events = filterEvents(state.events, state.eventFilter, state.eventSearch);
    return `
      <div class="space-y-6">
        <div class="flex items-center justify-between gap-4">
          <div class="min-w-0">
            <h1 class="text-2xl font-bold text-ostrivan-text-primary">Event Log</h1>
            <p class="text-ostrivan-text-secondary mt-1">Tamper-evident audit trail of all security events</p>
          </div>
          <div class="flex items-center gap-3 flex-shrink-0">
            <button class="btn btn-secondary flex items-center gap-2 whitespace-nowrap" data-action="verify-chain"${state.chainStatus === 'verifying' ? ' disabled' : ''}>
              ${icon('shieldCheck', 'w-4 h-4 flex-shrink-0')}
              <span>Verify Chain</span>
            </button>
            <button class="btn btn-secondary flex items-center gap-2 whitespace-nowrap" data-action="export-events">
              ${icon('download', 'w-4 h-4 flex-shrink-0')}
              <span>Export</span>
            </button>
          </div>
        </div>
        ${renderFeedback(state, 'verify-chain', undefined, 'justify-end')}
        ${renderFeedback(state, 'export-events', undefined, 'justify-end')}
        ${this.renderChainStatus(state)}
        ${this.renderFilters(state)}
        ${this.renderEventsTimeline(events, state)}
      </div>
    `;
  }

  renderChainStatus(state) {
    const view = chainView(state);
    const chain = chainLook(view);
    // The chain's length as the file holds it now, never the count of an earlier read.
    const known = view.length ?? (typeof state.eventsTotal === 'number' ? state.eventsTotal : null);
    const length = known === null ? '-' : groupDigits(known);
    return `
      <div class="card p-6">
        <div class="flex items-center justify-between gap-4">
          <div class="flex items-center gap-4 min-w-0">
            ${renderChainTile(chain)}
            <div class="min-w-0">
              <h3 class="font-semibold text-ostrivan-text-primary">${escapeHtml(chain.title)}</h3>
              <p class="text-sm text-ostrivan-text-secondary break-words">${escapeHtml(chain.description)}</p>
              ${renderChainTimeLine(state, 'text-xs text-ostrivan-text-muted mt-1')}
              ${renderChainErrors(state)}
              ${renderChainRecordLink(state, 'text-xs text-ostrivan-accent hover:underline mt-1')}
            </div>
          </div>
          <div class="text-right flex-shrink-0">
            <p class="text-sm text-ostrivan-text-muted">Chain Length</p>
            <p class="text-2xl font-bold text-ostrivan-text-primary" data-chain-length>${escapeHtml(length)}</p>
          </div>
        </div>
      </div>
    `;
  }

  renderFilters(state) {
    const tabs = EVENT_FILTERS.map((f) => `
      <button class="${f.id === (state.eventFilter ?? 'all') ? TAB_SELECTED : TAB_OTHER}" data-action="event-filter" data-filter="${f.id}">${f.label}</button>
    `).join('');
    return `
      <div class="flex items-center gap-4">
        <div class="flex items-center gap-1 p-1 rounded-lg bg-ostrivan-bg-secondary flex-shrink-0">
          ${tabs}
        </div>
        <div class="flex-1"></div>
        <div class="relative w-64 min-w-0">
          <span class="absolute left-3 top-1/2 -translate-y-1/2 text-ostrivan-text-muted">${icon('search', 'w-4 h-4')}</span>
          <input type="text" class="input pl-10" placeholder="Search events..." data-input="event-search" value="${escapeHtml(state.eventSearch)}" />
        </div>
      </div>
    `;
  }

  renderEventsTimeline(events, state) {
    const loaded = (state.events ?? []).length;
    const more = typeof state.eventsTotal === 'number' && loaded < state.eventsTotal;
    const empty = loaded === 0 ? 'No events recorded' : 'No loaded event matches';
    const list = events.length === 0
      ? `<p class="px-6 py-8 text-center text-sm text-ostrivan-text-secondary">${empty}</p>`
      : events.map((e, i) => this.renderEventItem(e, i === events.length - 1, isEventInvalid(e, state.chainCheck), state.alertFilesShown?.[e.id], state.shownEventId)).join('');
    const footer = more
      ? '<button class="w-full text-sm text-ostrivan-text-secondary hover:text-ostrivan-accent transition-colors" data-action="load-more-events">Load More Events</button>'
      : `<p class="text-center text-sm text-ostrivan-text-muted">${loaded === 0 ? '' : 'All events loaded'}</p>`;
    return `
      <div class="card overflow-hidden">
        <div class="px-6 py-4 border-b border-ostrivan-border flex items-center justify-between gap-4">
          <h2 class="text-lg font-semibold">Recent Events</h2>
          <span class="text-sm text-ostrivan-text-muted">${this.renderCount(events.length, loaded, state.eventsTotal)}</span>
        </div>
        <div class="divide-y divide-ostrivan-border">
          ${list}
        </div>
        <div class="px-6 py-4 border-t border-ostrivan-border bg-ostrivan-bg-tertiary">
          ${footer}
        </div>
      </div>
    `;
  }

  // How much of the chain is on the page: the loaded part, and how many of
  // those the filter and the search let through.
  renderCount(shown, loaded, total) {
    const of = typeof total === 'number' ? `${loaded} of ${total} loaded` : `${loaded} loaded`;
    return shown === loaded ? of : `${shown} shown, ${of}`;
  }

  // An event the last verification refused carries that in place of its
  // signature mark: a signature over a broken event proves nothing.
  renderEventItem(event, isLast, invalid = false, alertFilesShown = undefined, highlighted = null) {
    const style = pick(SEVERITY_STYLES, severityLook(event.severity), 'info');
    const line = isLast ? '' : `<div class="w-0.5 h-full ${style.line} opacity-30 mt-2"></div>`;
    const signed = event.has_signature === true;
    const mark = invalid
      ? { cls: 'text-ostrivan-error font-medium', icon: 'shieldAlert', text: 'Invalid' }
      : { cls: signed ? 'text-ostrivan-success' : 'text-ostrivan-text-muted', icon: signed ? 'lock' : 'info', text: signed ? 'Signed' : 'Unsigned' };
    const shown = highlighted === event.id;
    return `
      <div class="px-6 py-5 flex gap-4 hover:bg-ostrivan-bg-hover transition-colors${invalid ? ' bg-ostrivan-error-bg' : ''}${shown ? ' ring-2 ring-inset ring-ostrivan-accent' : ''}" data-key="${escapeHtml(event.id)}" data-event-id="${escapeHtml(event.id)}"${invalid ? ' data-event-invalid' : ''}${shown ? ' data-event-shown' : ''}>
        <div class="flex flex-col items-center flex-shrink-0">
          <div class="w-10 h-10 rounded-lg ${style.bg} flex items-center justify-center flex-shrink-0">
            ${icon(style.icon, `w-5 h-5 ${style.color}`)}
          </div>
          ${line}
        </div>
        <div class="flex-1 min-w-0">
          <div class="flex items-center justify-between gap-4 mb-1">
            <span class="font-medium text-ostrivan-text-primary">${escapeHtml(formatEventType(event.event_type))}</span>
            <span class="text-sm text-ostrivan-text-muted flex-shrink-0" title="${escapeHtml(formatDate(event.timestamp))}">${escapeHtml(formatRelativeTime(event.timestamp))}</span>
          </div>
          <p class="text-sm text-ostrivan-text-secondary mb-2 break-words" data-event-message>${escapeHtml(event.message)}</p>
          ${renderAlertFiles(event, alertFilesShown)}
          <div class="flex items-center gap-4 text-xs">
            <span class="flex items-center gap-1 text-ostrivan-text-muted">
              ${icon('hash', 'w-3 h-3')}
              <span class="font-mono">${escapeHtml(event.sequence)}</span>
            </span>
            <span class="flex items-center gap-1 ${mark.cls}" data-event-mark>
              ${icon(mark.icon, 'w-3 h-3')}
              <span>${mark.text}</span>
            </span>
            <span class="text-ostrivan-text-muted font-mono truncate" title="${escapeHtml(event.id)}">Event ${escapeHtml(event.id)}</span>
          </div>
        </div>
      </div>
    `;
  }
}
