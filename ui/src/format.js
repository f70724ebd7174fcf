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

export function shortenPath(path, max = 50) {
  const s = String(path ?? '');
  if (s.length <= max) return s;
  const parts = s.split(/[\\/]/);
  if (parts.length <= 3) return truncate(s, max);
  const n = parts.length;
  return `${parts[0]}\\${parts[1]}\\...\\${parts[n - 2]}\\${parts[n - 1]}`;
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
