// The state of the event chain and a timeline of sample events. Only the
// chain's valid flag comes from the store; the events and chain length are fixed.
import { icon } from '../icons.js';
import { escapeHtml, formatDate, formatRelativeTime, pick } from '../format.js';

const HOUR_MS = 3600000;

export function sampleEvents(now = Date.now()) {
  const at = (hoursAgo) => new Date(now - hoursAgo * HOUR_MS).toISOString();
  return [
    { id: '1', timestamp: at(0), type: 'scan_complete', message: 'Full integrity scan completed successfully', severity: 'info', hash: 'a1b2c3d4e5f6...' },
    { id: '2', timestamp: at(1), type: 'file_modified', message: 'File modification detected: config.json', severity: 'warning', hash: 'b2c3d4e5f6g7...' },
    { id: '3', timestamp: at(2), type: 'path_added', message: 'Protected path added: C:\\Projects\\MyApp', severity: 'info', hash: 'c3d4e5f6g7h8...' },
    { id: '4', timestamp: at(24), type: 'scan_complete', message: 'Full integrity scan completed successfully', severity: 'info', hash: 'd4e5f6g7h8i9...' },
    { id: '5', timestamp: at(48), type: 'baseline_created', message: 'Initial baseline created for 156 files', severity: 'success', hash: 'e5f6g7h8i9j0...' },
  ];
}

export const SEVERITY_STYLES = {
  info: { icon: 'info', color: 'text-ostrivan-info', bg: 'bg-ostrivan-info-bg', line: 'bg-ostrivan-info' },
  success: { icon: 'check', color: 'text-ostrivan-success', bg: 'bg-ostrivan-success-bg', line: 'bg-ostrivan-success' },
  warning: { icon: 'alertTriangle', color: 'text-ostrivan-warning', bg: 'bg-ostrivan-warning-bg', line: 'bg-ostrivan-warning' },
  error: { icon: 'x', color: 'text-ostrivan-error', bg: 'bg-ostrivan-error-bg', line: 'bg-ostrivan-error' },
};

const EVENT_TYPE_LABELS = {
  scan_complete: 'Scan Complete',
  file_modified: 'File Modified',
  file_added: 'File Added',
  file_deleted: 'File Deleted',
  path_added: 'Path Added',
  path_removed: 'Path Removed',
  baseline_created: 'Baseline Created',
  integrity_alert: 'Integrity Alert',
};

export function formatEventType(type) {
  return Object.hasOwn(EVENT_TYPE_LABELS, type) ? EVENT_TYPE_LABELS[type] : type;
}

export class EventLogView {
  constructor(store, api) {
    this.store = store;
    this.api = api;
  }

  render() {
    const events = sampleEvents();
    const state = this.store.getState();
    return `
      <div class="space-y-6">
        <div class="flex items-center justify-between">
          <div>
            <h1 class="text-2xl font-bold text-ostrivan-text-primary">Event Log</h1>
            <p class="text-ostrivan-text-secondary mt-1">Tamper-evident audit trail of all security events</p>
          </div>
          <div class="flex items-center gap-3">
            <button class="btn btn-secondary flex items-center gap-2" data-action="verify-chain">
              ${icon('shieldCheck', 'w-4 h-4')}
              <span>Verify Chain</span>
            </button>
            <button class="btn btn-secondary flex items-center gap-2" data-action="export-events">
              ${icon('download', 'w-4 h-4')}
              <span>Export</span>
            </button>
          </div>
        </div>
        ${this.renderChainStatus(state)}
        ${this.renderFilters()}
        ${this.renderEventsTimeline(events)}
      </div>
    `;
  }

  renderChainStatus(state) {
    const valid = state.eventChainValid === true;
    return `
      <div class="card p-6">
        <div class="flex items-center justify-between">
          <div class="flex items-center gap-4">
            <div class="w-12 h-12 rounded-lg ${valid ? 'bg-ostrivan-success-bg' : 'bg-ostrivan-error-bg'} flex items-center justify-center">
              ${valid ? icon('lock', 'w-6 h-6 text-ostrivan-success') : icon('shieldAlert', 'w-6 h-6 text-ostrivan-error')}
            </div>
            <div>
              <h3 class="font-semibold text-ostrivan-text-primary">${valid ? 'Event Chain Verified' : 'Chain Integrity Alert'}</h3>
              <p class="text-sm text-ostrivan-text-secondary">${valid ? 'All events are cryptographically linked and unmodified' : 'Potential tampering detected in the event chain'}</p>
            </div>
          </div>
          <div class="text-right">
            <p class="text-sm text-ostrivan-text-muted">Chain Length</p>
            <p class="text-2xl font-bold text-ostrivan-text-primary">247</p>
          </div>
        </div>
      </div>
    `;
  }

  renderFilters() {
    return `
      <div class="flex items-center gap-4">
        <div class="flex items-center gap-1 p-1 rounded-lg bg-ostrivan-bg-secondary">
          <button class="px-3 py-1.5 text-sm rounded-md bg-ostrivan-bg-active text-ostrivan-text-primary font-medium">All Events</button>
          <button class="px-3 py-1.5 text-sm rounded-md text-ostrivan-text-secondary hover:text-ostrivan-text-primary">Scans</button>
          <button class="px-3 py-1.5 text-sm rounded-md text-ostrivan-text-secondary hover:text-ostrivan-text-primary">Modifications</button>
          <button class="px-3 py-1.5 text-sm rounded-md text-ostrivan-text-secondary hover:text-ostrivan-text-primary">Alerts</button>
        </div>
        <div class="flex-1"></div>
        <div class="relative w-64">
          <span class="absolute left-3 top-1/2 -translate-y-1/2 text-ostrivan-text-muted">${icon('search', 'w-4 h-4')}</span>
          <input type="text" class="input pl-10" placeholder="Search events..." />
        </div>
      </div>
    `;
  }

  renderEventsTimeline(events) {
    return `
      <div class="card overflow-hidden">
        <div class="px-6 py-4 border-b border-ostrivan-border">
          <h2 class="text-lg font-semibold">Recent Events</h2>
        </div>
        <div class="divide-y divide-ostrivan-border">
          ${events.map((e, i) => this.renderEventItem(e, i === events.length - 1)).join('')}
        </div>
        <div class="px-6 py-4 border-t border-ostrivan-border bg-ostrivan-bg-tertiary">
          <button class="w-full text-sm text-ostrivan-text-secondary hover:text-ostrivan-accent transition-colors">Load More Events</button>
        </div>
      </div>
    `;
  }

  renderEventItem(event, isLast) {
    const style = pick(SEVERITY_STYLES, event.severity, 'info');
    const line = isLast ? '' : `<div class="w-0.5 h-full ${style.line} opacity-30 mt-2"></div>`;
    return `
      <div class="px-6 py-5 flex gap-4 hover:bg-ostrivan-bg-hover transition-colors">
        <div class="flex flex-col items-center flex-shrink-0">
          <div class="w-10 h-10 rounded-lg ${style.bg} flex items-center justify-center flex-shrink-0">
            ${icon(style.icon, `w-5 h-5 ${style.color}`)}
          </div>
          ${line}
        </div>
        <div class="flex-1 min-w-0">
          <div class="flex items-center justify-between mb-1">
            <span class="font-medium text-ostrivan-text-primary">${escapeHtml(formatEventType(event.type))}</span>
            <span class="text-sm text-ostrivan-text-muted" title="${escapeHtml(formatDate(event.timestamp))}">${escapeHtml(formatRelativeTime(event.timestamp))}</span>
          </div>
          <p class="text-sm text-ostrivan-text-secondary mb-2">${escapeHtml(event.message)}</p>
          <div class="flex items-center gap-4 text-xs">
            <span class="flex items-center gap-1 text-ostrivan-text-muted">
              ${icon('hash', 'w-3 h-3')}
              <span class="font-mono">${escapeHtml(event.hash)}</span>
            </span>
            <span class="text-ostrivan-text-muted">Event #${escapeHtml(event.id)}</span>
          </div>
        </div>
      </div>
    `;
  }
}
