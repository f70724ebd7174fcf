// The files an alert found changed, listed under its row in the Event Log:
// each file's kind, path and both short hashes, as the alert recorded them, so
// that what an alert was about can be read also after a restart, when no scan
// of this session lists it any more. A batch at a time: an older alert may
// name a thousand files.
import { countOf, escapeHtml, groupDigits, joinPath, pick, shortHash } from '../format.js';

export const ALERT_FILES_BATCH = 10;
// Each "Show more" adds this many.
export const ALERT_FILES_MORE = 100;

const KIND_BADGES = { modified: 'badge-warning', new: 'badge-info', deleted: 'badge-error' };

// What the alert said about the folder's baseline, when it said anything. A
// folder not found left no files to become a new baseline.
const BASELINE_NOTES = {
  missing: 'The baseline of this folder was missing: the files found became its new baseline.',
  altered: 'The baseline of this folder was altered since it was stored.',
};
const NOT_FOUND_NOTES = {
  missing: 'The folder was not found and its baseline was missing too: no file was found to compare or to record.',
};

function baselineNote(alert) {
  const notes = alert.reason === 'not_found' ? NOT_FOUND_NOTES : BASELINE_NOTES;
  return Object.hasOwn(notes, alert.baseline) ? notes[alert.baseline] : null;
}

// An alert that names its reason lists the deleted files first, then the
// modified, then the new ones, each in path order: a capped list keeps the
// changes that matter most, and the row keeps that order. An older alert
// listed its files in walk order; those are shown in path order, as Integrity
// Check lists them. Built once per alert.
const ordered = new WeakMap();
const byPath = (a, b) => (String(a.path) < String(b.path) ? -1 : String(a.path) > String(b.path) ? 1 : 0);

function filesOf(data, nativeOrder) {
  if (!ordered.has(data)) {
    const files = Array.isArray(data.changed_files) ? data.changed_files.filter((f) => f && typeof f === 'object') : [];
    ordered.set(data, nativeOrder ? files : files.sort(byPath));
  }
  return ordered.get(data);
}

// The changed files an alert event carries, or null when it carries none (an
// older alert, or one about the event chain). `ordered` says the list is the
// native one of deleted, modified, then new files.
export function alertFiles(event) {
  const data = event?.data;
  if (event?.event_type !== 'securityalert' || !data || typeof data !== 'object' || data.chain !== undefined) return null;
  const nativeOrder = typeof data.reason === 'string';
  const files = filesOf(data, nativeOrder);
  const totalKnown = Number.isInteger(data.changed_files_total);
  const total = totalKnown ? data.changed_files_total : files.length;
  if (files.length === 0 && total === 0 && data.baseline === undefined) return null;
  return {
    folder: typeof data.path === 'string' ? data.path : '',
    files,
    total,
    truncated: data.changed_files_truncated === true || files.length < total,
    totalKnown,
    baseline: data.baseline,
    reason: nativeOrder ? data.reason : null,
    ordered: nativeOrder,
  };
}

// How much of the change an alert lists: "100 of 7,000 changes listed:
// deleted and modified first", or "3 changed files" when it lists them all.
export function alertListedText(alert) {
  if (!alert.truncated) return countOf(groupDigits(alert.total), 'changed file');
  if (!alert.totalKnown) return `The first ${countOf(groupDigits(alert.files.length), 'change')} listed`;
  if (alert.files.length === 0) return `${countOf(groupDigits(alert.total), 'changed file')}, none listed`;
  const listed = `${groupDigits(alert.files.length)} of ${groupDigits(alert.total)} changes listed`;
  return alert.ordered ? `${listed}: deleted and modified first` : listed;
}

const hash = (value) => (value ? escapeHtml(shortHash(value, 8)) : '-');

function renderFile(folder, file) {
  const full = joinPath(folder, file.path);
  const hashes = `${hash(file.previous_hash)} &rarr; ${hash(file.current_hash)}`;
  const titles = `${file.previous_hash ?? 'none'} -> ${file.current_hash ?? 'none'}`;
  return `
    <li class="flex items-center gap-2 min-w-0" data-alert-file="${escapeHtml(file.path)}">
      <span class="badge ${pick(KIND_BADGES, file.change, 'modified')} flex-shrink-0">${escapeHtml(file.change)}</span>
      <span class="font-mono text-ostrivan-text-primary truncate min-w-0 flex-1" title="${escapeHtml(full)}">${escapeHtml(file.path)}</span>
      <span class="font-mono text-ostrivan-text-muted flex-shrink-0" title="${escapeHtml(titles)}">${hashes}</span>
    </li>
  `;
}

export function renderAlertFiles(event, shownCount) {
  const alert = alertFiles(event);
  if (!alert) return '';
  const shown = Math.min(alert.files.length, shownCount ?? ALERT_FILES_BATCH);
  const listed = alert.files.length;
  const head = alertListedText(alert);
  const rest = listed - shown;
  const label = rest <= ALERT_FILES_MORE ? `Show the other ${rest}` : `Show ${ALERT_FILES_MORE} more of ${rest}`;
  const more = rest > 0
    ? `<button class="text-xs text-ostrivan-text-secondary hover:text-ostrivan-accent mt-2" data-action="alert-files-more" data-event="${escapeHtml(event.id)}">${label}</button>`
    : '';
  const note = baselineNote(alert);
  const baseline = note ? `<p class="text-xs text-ostrivan-warning mb-2" data-alert-baseline>${note}</p>` : '';
  return `
    <div class="mt-2 mb-2 p-3 rounded-lg bg-ostrivan-bg-tertiary text-xs" data-alert-files="${alert.total}">
      ${baseline}
      <p class="text-ostrivan-text-muted mb-2" data-alert-listed>${escapeHtml(head)}</p>
      <ul class="space-y-1">
        ${alert.files.slice(0, shown).map((f) => renderFile(alert.folder, f)).join('')}
      </ul>
      ${more}
    </div>
  `;
}
