// Failures the user must see above every view: a start-up that did not get
// the native state (with a retry), and the last action that failed.
import { icon } from '../icons.js';
import { escapeHtml } from '../format.js';

function banner(title, text, button) {
  return `
    <div class="card p-4 mb-6 border border-ostrivan-error/30 bg-ostrivan-error-bg flex items-center gap-4" role="alert">
      <span class="text-ostrivan-error flex-shrink-0">${icon('alertTriangle', 'w-5 h-5')}</span>
      <div class="flex-1 min-w-0">
        <p class="font-medium text-ostrivan-text-primary">${title}</p>
        <p class="text-sm text-ostrivan-text-secondary break-words">${escapeHtml(text)}</p>
      </div>
      ${button}
    </div>
  `;
}

export function renderBanners(state) {
  const parts = [];
  if (state.initError) {
    parts.push(banner(
      'Could not load the application state',
      state.initError,
      '<button class="btn btn-secondary text-sm flex-shrink-0" data-action="retry-initialize">Retry</button>',
    ));
  }
  if (state.notice?.text) {
    parts.push(banner(
      'Action failed',
      state.notice.text,
      `<button class="btn-icon text-ostrivan-text-muted flex-shrink-0" data-action="dismiss-notice" title="Dismiss">${icon('x', 'w-4 h-4')}</button>`,
    ));
  }
  return parts.join('');
}
