// The navigation column beside every view: logo, one link per route, and the
// overall status with the time of the last scan.
import { icon } from '../icons.js';
import { escapeHtml, formatFullDateTime, pick } from '../format.js';
import { overallStatus } from '../status.js';
import { SIDEBAR_EARLIER, SIDEBAR_NEUTRAL, alertReasons } from './overall-states.js';

export const NAV_ITEMS = [
  { id: 'dashboard', path: '/', label: 'Dashboard', icon: 'dashboard' },
  { id: 'files', path: '/files', label: 'Protected Files', icon: 'folder' },
  { id: 'integrity', path: '/integrity', label: 'Integrity Check', icon: 'shieldCheck' },
  { id: 'events', path: '/events', label: 'Event Log', icon: 'activity' },
  { id: 'settings', path: '/settings', label: 'Settings', icon: 'settings' },
];

export const SIDEBAR_STATUS = {
  verified: { label: 'All Systems Secure', dotClass: 'status-dot-success', textClass: 'text-ostrivan-success' },
  compromised: { label: 'Integrity Alert', dotClass: 'status-dot-error', textClass: 'text-ostrivan-error' },
  scanning: { label: 'Scanning...', dotClass: 'bg-ostrivan-info animate-pulse', textClass: 'text-ostrivan-info' },
  unknown: { label: 'Status Unknown', dotClass: 'bg-ostrivan-text-muted', textClass: 'text-ostrivan-text-muted' },
};

export class Sidebar {
  constructor(store, router) {
    this.store = store;
    this.router = router;
  }

  render() {
    const state = this.store.getState();
    return `
      <aside class="sidebar">
        <div class="p-6 border-b border-ostrivan-border">
          <div class="flex items-center gap-3">
            <div class="w-10 h-10 rounded-lg bg-ostrivan-accent flex items-center justify-center">
              ${icon('shield', 'w-6 h-6 text-white')}
            </div>
            <div>
              <h1 class="text-lg font-bold text-ostrivan-text-primary">Ostrivan</h1>
              <p class="text-xs text-ostrivan-text-muted">Halvek v1.0.0</p>
            </div>
          </div>
        </div>
        <nav class="flex-1 py-4 overflow-y-auto">
          <ul class="space-y-1">
            ${NAV_ITEMS.map((item) => this.renderNavItem(item, state.currentView)).join('')}
          </ul>
        </nav>
        <div class="p-4 border-t border-ostrivan-border">
          ${this.renderStatusIndicator(state)}
        </div>
      </aside>
    `;
  }

  renderNavItem(item, currentView = this.store.getState().currentView) {
    const active = item.id === currentView;
    return `
      <li>
        <a href="#${item.path}" data-navigate="${item.path}" class="sidebar-item${active ? ' active' : ''}">
          <span class="${active ? 'text-ostrivan-accent' : ''}">${icon(item.icon)}</span>
          <span>${item.label}</span>
        </a>
      </li>
    `;
  }

  renderStatusIndicator(state) {
    const overall = overallStatus(state);
    const entry = pick(SIDEBAR_STATUS, overall.status, 'unknown');
    // "All Systems Secure" only for what a scan of this session verified.
    let label = entry.label;
    if (overall.status === 'unknown') label = pick(SIDEBAR_NEUTRAL, overall.reason, 'unknown');
    else if (overall.status === 'verified' && !overall.thisSession) label = SIDEBAR_EARLIER;
    // The alert says what it is about, one line per reason; a record of
    // tampering with the chain leads to its alert.
    const reasons = alertReasons(overall.alert).map((r) => `<p class="text-xs text-ostrivan-error mt-1" data-alert-reason>${escapeHtml(r)}</p>`).join('');
    const record = overall.alert?.chainRecord;
    const link = record?.eventId
      ? `<button class="text-xs text-ostrivan-accent hover:underline mt-1" data-action="show-event" data-event="${escapeHtml(record.eventId)}">Open the alert</button>`
      : '';
    const lastScan = overall.lastScan
      ? `<p class="text-xs text-ostrivan-text-muted mt-1">Last scan: ${escapeHtml(formatFullDateTime(overall.lastScan))}</p>`
      : '';
    return `
      <div class="card-elevated p-3">
        <div class="flex items-center gap-2">
          <span class="status-dot ${entry.dotClass}"></span>
          <span class="text-sm font-medium ${entry.textClass}" data-overall="${overall.reason ?? (overall.status === 'verified' && !overall.thisSession ? 'verified-earlier' : overall.status)}">${label}</span>
        </div>
        ${reasons}
        ${link}
        ${lastScan}
      </div>
    `;
  }
}
