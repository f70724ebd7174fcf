// Switches bound to the page's settings object, the scan-interval choice, the
// fixed hash algorithm, the exclusion patterns the scans apply, the About card
// and the Danger Zone. A control this program has nothing behind (no timer, no
// watcher, no notification, no reset) is drawn disabled with a line that says so,
// rather than as a switch that moves and changes nothing.
import { icon } from '../icons.js';
import { escapeHtml } from '../format.js';
import { renderFeedback } from './action-feedback.js';

export const NOT_ACTIVE = 'Not active in this version';

// Why each inert control does nothing, after NOT_ACTIVE.
export const INERT_REASONS = {
  autoScan: 'scans run only when you start one.',
  scanInterval: 'no scan runs on a schedule.',
  realtimeMonitoring: 'no file-system watcher runs.',
  strictMode: 'a change is found by its content hash alone.',
  notificationsEnabled: 'no notifications are shown.',
  alertOnViolation: 'no notifications are shown.',
};

export function isInert(key) {
  return Object.hasOwn(INERT_REASONS, key);
}

// `onUnlessFalse` switches count an absent key as on.
export const SWITCHES = {
  autoScan: { title: 'Automatic Scanning', description: 'Automatically scan protected paths on a schedule', onUnlessFalse: false },
  realtimeMonitoring: { title: 'Real-time Monitoring', description: 'Monitor file changes in real-time using filesystem events', onUnlessFalse: false },
  strictMode: { title: 'Strict Mode', description: 'Alert on any file modification, including metadata changes', onUnlessFalse: false },
  verifyChainOnStartup: { title: 'Verify Chain on Startup', description: 'Verify event chain integrity each time the application starts', onUnlessFalse: true },
  notificationsEnabled: { title: 'Desktop Notifications', description: 'Show system notifications for important events', onUnlessFalse: false },
  alertOnViolation: { title: 'Alert on Integrity Violation', description: 'Show urgent notification when file tampering is detected', onUnlessFalse: true },
};

export const SCAN_INTERVALS = [
  { value: 900, label: 'Every 15 minutes' },
  { value: 1800, label: 'Every 30 minutes' },
  { value: 3600, label: 'Every hour' },
  { value: 21600, label: 'Every 6 hours' },
  { value: 86400, label: 'Daily' },
];

// The five choices, and the stored interval itself when it is none of them,
// so the list never claims a value the native side does not hold.
export function intervalOptions(seconds) {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || SCAN_INTERVALS.some((o) => o.value === seconds)) {
    return SCAN_INTERVALS;
  }
  const minutes = Math.round(seconds / 60);
  return [{ value: seconds, label: `Every ${minutes} minute${minutes === 1 ? '' : 's'}` }, ...SCAN_INTERVALS];
}

export function isSwitchOn(settings, key) {
  const value = settings?.[key];
  return SWITCHES[key].onUnlessFalse ? value !== false : Boolean(value);
}

export class SettingsView {
  constructor(store, api) {
    this.store = store;
    this.api = api;
  }

  render() {
    const state = this.store.getState();
    const settings = state.settings ?? {};
    return `
      <div class="space-y-6">
        <div>
          <h1 class="text-2xl font-bold text-ostrivan-text-primary">Settings</h1>
          <p class="text-ostrivan-text-secondary mt-1">Configure Ostrivan Halvek preferences</p>
        </div>
        <div class="grid grid-cols-1 lg:grid-cols-3 gap-6">
          <div class="lg:col-span-2 space-y-6">
            ${this.renderScanSettings(settings, state)}
            ${this.renderSecuritySettings(settings, state)}
            ${this.renderNotificationSettings(settings, state)}
          </div>
          <div class="space-y-6">
            ${this.renderAboutCard()}
            ${this.renderDangerZone()}
          </div>
        </div>
      </div>
    `;
  }

  renderCard(iconName, heading, body) {
    return `
      <div class="card">
        <div class="px-6 py-4 border-b border-ostrivan-border flex items-center gap-3">
          ${icon(iconName, 'w-5 h-5 text-ostrivan-accent')}
          <h2 class="text-lg font-semibold">${heading}</h2>
        </div>
        <div class="p-6 space-y-6">
          ${body}
        </div>
      </div>
    `;
  }

  inertNote(key) {
    return `<p class="text-xs text-ostrivan-text-muted mt-1" data-inert-note="${key}">${NOT_ACTIVE}: ${INERT_REASONS[key]}</p>`;
  }

  renderSwitch(settings, key, state = this.store.getState()) {
    const entry = SWITCHES[key];
    const inert = isInert(key);
    const on = isSwitchOn(settings, key);
    const control = inert
      ? `<button class="toggle${on ? ' active' : ''} opacity-50 cursor-not-allowed" data-toggle="${key}" disabled aria-disabled="true" title="${NOT_ACTIVE}">`
      : `<button class="toggle${on ? ' active' : ''}" data-toggle="${key}" aria-pressed="${on}">`;
    const note = inert
      ? this.inertNote(key)
      : '<p class="text-xs text-ostrivan-text-muted mt-1">Kept until the window is closed: every start of the program verifies the chain.</p>';
    return `
      <div class="flex items-center justify-between gap-4" data-setting="${key}">
        <div class="min-w-0">
          <p class="font-medium text-ostrivan-text-primary">${entry.title}</p>
          <p class="text-sm text-ostrivan-text-secondary">${entry.description}</p>
          ${note}
          ${renderFeedback(state, 'toggle', key, 'mt-1')}
        </div>
        ${control}
          <span class="toggle-knob"></span>
        </button>
      </div>
    `;
  }

  renderExclusions(state) {
    const patterns = state.excludePatterns;
    let list;
    if (!Array.isArray(patterns)) {
      list = '<p class="text-sm text-ostrivan-text-secondary">The exclusion patterns could not be read.</p>';
    } else if (patterns.length === 0) {
      list = '<p class="text-sm text-ostrivan-text-secondary">None: every file is scanned.</p>';
    } else {
      list = `<ul class="flex flex-wrap gap-2">${patterns.map((p) => `<li class="badge bg-ostrivan-bg-hover text-ostrivan-text-primary font-mono" data-exclude-pattern>${escapeHtml(p)}</li>`).join('')}</ul>`;
    }
    return `
      <div data-exclusions>
        <p class="block font-medium text-ostrivan-text-primary mb-2">Excluded from scans</p>
        ${list}
        <p class="text-xs text-ostrivan-text-muted mt-2">A path that ends with the rest of a pattern starting with * (such as *.log), or that contains any other pattern (such as .git), is not scanned, hashed or counted. Files larger than 100 MiB are left out too.</p>
      </div>
    `;
  }

  renderScanSettings(settings, state = this.store.getState()) {
    const options = intervalOptions(settings.scanInterval).map(
      (o) => `<option value="${o.value}"${settings.scanInterval === o.value ? ' selected' : ''}>${escapeHtml(o.label)}</option>`,
    ).join('');
    return this.renderCard(
      'refresh',
      'Scan Settings',
      `
        ${this.renderSwitch(settings, 'autoScan', state)}
        <div data-setting="scanInterval">
          <label class="block font-medium text-ostrivan-text-primary mb-2" for="scan-interval">Scan Interval</label>
          <select id="scan-interval" class="input opacity-50 cursor-not-allowed" disabled aria-disabled="true" title="${NOT_ACTIVE}">${options}</select>
          ${this.inertNote('scanInterval')}
        </div>
        <div>
          <label class="block font-medium text-ostrivan-text-primary mb-2">Hash Algorithm</label>
          <div class="flex items-center gap-3">
            <input type="text" class="input bg-ostrivan-bg-hover cursor-not-allowed" value="SHA-256" readonly />
            <span class="badge badge-info flex-shrink-0">FIPS 180-4</span>
          </div>
          <p class="text-xs text-ostrivan-text-muted mt-1">Hash algorithm cannot be changed to maintain baseline compatibility</p>
        </div>
        ${this.renderExclusions(state)}
      `,
    );
  }

  renderSecuritySettings(settings, state = this.store.getState()) {
    return this.renderCard(
      'shield',
      'Security Settings',
      ['realtimeMonitoring', 'strictMode', 'verifyChainOnStartup'].map((k) => this.renderSwitch(settings, k, state)).join(''),
    );
  }

  renderNotificationSettings(settings, state = this.store.getState()) {
    return this.renderCard(
      'info',
      'Notifications',
      ['notificationsEnabled', 'alertOnViolation'].map((k) => this.renderSwitch(settings, k, state)).join(''),
    );
  }

  renderAboutCard() {
    const row = (caption, value) => `
      <div class="flex items-center justify-between pt-3 border-t border-ostrivan-border text-sm">
        <span class="text-ostrivan-text-muted">${caption}</span>
        <span class="text-ostrivan-text-primary">${value}</span>
      </div>
    `;
    return `
      <div class="card p-6">
        <div class="flex items-center gap-4 mb-4">
          <div class="w-14 h-14 rounded-xl bg-ostrivan-accent flex items-center justify-center">
            ${icon('shield', 'w-8 h-8 text-white')}
          </div>
          <div>
            <h3 class="text-lg font-bold text-ostrivan-text-primary">Ostrivan Halvek</h3>
            <p class="text-sm text-ostrivan-text-muted">Version 1.0.0</p>
          </div>
        </div>
        <p class="text-sm text-ostrivan-text-secondary mb-4">Advanced file integrity monitoring and tamper detection for security-critical systems.</p>
        <div class="space-y-3">
          ${row('Platform', 'WebKitGTK 4.1')}
          ${row('Backend', 'C++23')}
          ${row('License', 'MIT')}
        </div>
      </div>
    `;
  }

  renderDangerZone() {
    return `
      <div class="card border-ostrivan-error/30">
        <div class="px-6 py-4 border-b border-ostrivan-error/30 bg-ostrivan-error-bg">
          <h2 class="text-lg font-semibold text-ostrivan-error">Danger Zone</h2>
        </div>
        <div class="p-6 space-y-4">
          <div>
            <p class="font-medium text-ostrivan-text-primary">Reset Baseline</p>
            <p class="text-sm text-ostrivan-text-secondary mb-3">Clear all file hashes and create a new baseline. This cannot be undone.</p>
            <button class="btn btn-danger w-full opacity-50 cursor-not-allowed" disabled aria-disabled="true" title="${NOT_ACTIVE}">Reset Baseline</button>
            <p class="text-xs text-ostrivan-text-muted mt-2" data-inert-note="resetBaseline">${NOT_ACTIVE}: nothing is reset.</p>
          </div>
          <div class="pt-4 border-t border-ostrivan-border">
            <p class="font-medium text-ostrivan-text-primary">Clear Event Chain</p>
            <p class="text-sm text-ostrivan-text-secondary mb-3">Remove all events from the audit log. This cannot be undone.</p>
            <button class="btn btn-danger w-full opacity-50 cursor-not-allowed" disabled aria-disabled="true" title="${NOT_ACTIVE}">Clear Events</button>
            <p class="text-xs text-ostrivan-text-muted mt-2" data-inert-note="clearEvents">${NOT_ACTIVE}: nothing is removed from the audit log.</p>
          </div>
        </div>
      </div>
    `;
  }
}
