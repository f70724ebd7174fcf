// How the Event Log names, colours and groups the native event summaries: the
// native side sends each kind and severity as its lower-case variant name
// ("scancompleted", "critical"), which are no words to show a user.
import { pick } from './format.js';

const KIND_LABELS = {
  appstart: 'App Started',
  appshutdown: 'App Shutdown',
  pathadded: 'Path Added',
  pathremoved: 'Path Removed',
  scanstarted: 'Scan Started',
  scancompleted: 'Scan Complete',
  filemodified: 'File Modified',
  fileadded: 'File Added',
  filedeleted: 'File Deleted',
  settingschanged: 'Settings Changed',
  // The same kind records a failed verification, so it names the check, not its outcome.
  chainverified: 'Chain Verification',
  securityalert: 'Integrity Alert',
  manifestsigned: 'Manifest Signed',
  info: 'Info',
};

export function formatEventType(type) {
  return Object.hasOwn(KIND_LABELS, type) ? KIND_LABELS[type] : String(type ?? '');
}

// The timeline's four looks; "critical" is the native side's worst severity and
// looks like an error.
const SEVERITY_LOOK = {
  info: 'info',
  success: 'success',
  warning: 'warning',
  error: 'error',
  critical: 'error',
};

export function severityLook(severity) {
  return pick(SEVERITY_LOOK, severity, 'info');
}

const SCAN_KINDS = new Set(['scanstarted', 'scancompleted']);
const MODIFICATION_KINDS = new Set(['filemodified', 'fileadded', 'filedeleted', 'pathadded', 'pathremoved', 'settingschanged']);
const ALERT_SEVERITIES = new Set(['warning', 'error', 'critical']);

export const EVENT_FILTERS = [
  { id: 'all', label: 'All Events', accepts: () => true },
  { id: 'scans', label: 'Scans', accepts: (e) => SCAN_KINDS.has(e.event_type) },
  { id: 'modifications', label: 'Modifications', accepts: (e) => MODIFICATION_KINDS.has(e.event_type) },
  { id: 'alerts', label: 'Alerts', accepts: (e) => e.event_type === 'securityalert' || ALERT_SEVERITIES.has(e.severity) },
];

function searchableText(event) {
  return [formatEventType(event.event_type), event.event_type, event.message, event.severity, event.sequence, event.id]
    .map((v) => String(v ?? ''))
    .join('\n')
    .toLowerCase();
}

// The loaded events that the chosen tab and the search text let through, in their order.
export function filterEvents(events, filterId, search) {
  const filter = EVENT_FILTERS.find((f) => f.id === filterId) ?? EVENT_FILTERS[0];
  const needle = String(search ?? '').trim().toLowerCase();
  return (events ?? []).filter((e) => e && filter.accepts(e) && (needle === '' || searchableText(e).includes(needle)));
}

// A later page of events appended to the loaded ones; an event already held
// (the chain grew between the two pages) is not shown twice.
export function appendEvents(loaded, page) {
  const seen = new Set((loaded ?? []).map((e) => e.id));
  return [...(loaded ?? []), ...(page ?? []).filter((e) => !seen.has(e.id))];
}
