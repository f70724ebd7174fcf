// Text helpers shared by the views: escaping, shortening and the readable
// forms of sizes, ages, dates and statuses. No DOM access, so node can test them.

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Everything that comes from a native reply or a dialog passes through here
// before it becomes markup; a missing value becomes an empty text, never "undefined".
export function escapeHtml(value) {
  if (value === undefined || value === null) return '';
  return String(value).replace(/[&<>"']/g, (ch) => HTML_ESCAPES[ch]);
}

export function truncate(text, max) {
  const s = String(text ?? '');
  if (s.length <= max) return s;
  return s.slice(0, Math.max(0, max - 3)) + '...';
}

// Shortened with the separator the path itself uses, so a Linux path keeps
// its "/" and a Windows one its "\\".
export function shortenPath(path, max = 50) {
  const s = String(path ?? '');
  if (s.length <= max) return s;
  const parts = s.split(/[\\/]/);
  if (parts.length <= 3) return truncate(s, max);
  const sep = s.includes('/') ? '/' : '\\';
  const n = parts.length;
  return `${parts[0]}${sep}${parts[1]}${sep}...${sep}${parts[n - 2]}${sep}${parts[n - 1]}`;
}

// Shortened in the middle so that the file name always stays: the first
// folder, "...", then as many of the last parts as fit, e.g.
// "/tmp/.../tree/beta.txt". A name longer than the maximum is kept whole;
// the result is then longer than the maximum, and the view narrows the folder
// part further when the column is narrower still.
export function shortenMiddle(path, max = 48) {
  const s = String(path ?? '');
  if (s.length <= max) return s;
  const sep = s.includes('/') ? '/' : '\\';
  const parts = s.split(/[\\/]/);
  if (parts.length <= 2) return s;
  // "/tmp/x" splits into "", "tmp", "x": the root and its first folder lead together.
  const lead = parts[0] === '' ? `${sep}${parts[1]}` : parts[0];
  const rest = parts.slice(parts[0] === '' ? 2 : 1);
  let tail = rest[rest.length - 1];
  for (let i = rest.length - 2; i >= 0; i--) {
    const longer = `${rest[i]}${sep}${tail}`;
    if (lead.length + sep.length + 3 + sep.length + longer.length > max) break;
    tail = longer;
  }
  if (tail.length === rest.join(sep).length) return s;
  return `${lead}${sep}...${sep}${tail}`;
}

// A path as its folder part (ending with the separator) and its last name.
export function splitFileName(path) {
  const s = String(path ?? '');
  const at = Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\'));
  return { folder: s.slice(0, at + 1), name: s.slice(at + 1) };
}

// A file's full path from its directory and its path below it, as the walk writes it.
export function joinPath(directory, relative) {
  const dir = String(directory ?? '');
  const rel = String(relative ?? '');
  if (rel === '') return dir;
  if (dir.endsWith('/') || dir.endsWith('\\')) return dir + rel;
  // A Windows folder (the samples) keeps its own separator.
  return dir.includes('\\') && !dir.includes('/') ? `${dir}\\${rel}` : `${dir}/${rel}`;
}

// Enough of a digest to tell two apart at a glance; the full text goes in the tooltip.
export function shortHash(hash, keep = 12) {
  const s = String(hash ?? '');
  return s.length > keep + 3 ? `${s.slice(0, keep)}...` : s;
}

// "1 file", "2 files": a count with its noun.
export function countOf(count, noun) {
  return `${count} ${noun}${Number(count) === 1 ? '' : 's'}`;
}

// A count with its thousands grouped, as the alerts' totals read: "7,000".
export function groupDigits(count) {
  const value = Number(count);
  return Number.isFinite(value) ? value.toLocaleString('en-US', { maximumFractionDigits: 0 }) : String(count);
}

export function formatDuration(ms) {
  const value = Number(ms) || 0;
  return value < 1000 ? `${Math.round(value)} ms` : `${(value / 1000).toFixed(1)}s`;
}

// The text of a failed call: the bridge rejects with the native text itself,
// other failures arrive as Error objects.
export function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

const BYTE_UNITS = ['Bytes', 'KB', 'MB', 'GB', 'TB'];

export function formatBytes(bytes, decimals = 2) {
  const count = Number(bytes);
  if (!count) return '0 Bytes';
  const digits = decimals < 0 ? 0 : decimals;
  const index = Math.floor(Math.log(count) / Math.log(1024));
  const value = parseFloat((count / Math.pow(1024, index)).toFixed(digits));
  return `${value} ${BYTE_UNITS[index]}`;
}

const AGE_UNITS = [
  ['year', 31536000],
  ['month', 2592000],
  ['week', 604800],
  ['day', 86400],
  ['hour', 3600],
  ['minute', 60],
];

export function formatRelativeTime(dateTime, now = Date.now()) {
  const then = new Date(dateTime).getTime();
  const seconds = Math.floor((now - then) / 1000);
  if (Number.isFinite(seconds)) {
    for (const [word, length] of AGE_UNITS) {
      const count = Math.floor(seconds / length);
      if (count >= 1) return `${count} ${word}${count > 1 ? 's' : ''} ago`;
    }
  }
  return 'just now';
}

export function formatDate(dateTime, options = {}) {
  return new Date(dateTime).toLocaleString(undefined, {
    year: 'numeric',
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    ...options,
  });
}

// The time of day as every answer on the page gives it ("14:02").
export function clockTime(dateTime = new Date()) {
  return new Date(dateTime).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}

// The full date-and-time form of the default locale, used by "Last scan: ".
export function formatFullDateTime(dateTime) {
  return new Date(dateTime).toLocaleString();
}

const BADGE_CLASSES = {
  verified: 'badge-success',
  compromised: 'badge-error',
  modified: 'badge-warning',
  unknown: 'badge-info',
  scanning: 'badge-info',
};

export function getStatusBadgeClass(status) {
  return Object.hasOwn(BADGE_CLASSES, status) ? BADGE_CLASSES[status] : 'badge-info';
}

// Table lookup that never falls through to Object.prototype members such as "constructor".
export function pick(table, key, fallbackKey) {
  return Object.hasOwn(table, key) ? table[key] : table[fallbackKey];
}
