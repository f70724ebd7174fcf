// The line under a control that ran a command (see feedback.js).
import { icon } from '../icons.js';
import { escapeHtml } from '../format.js';
import { feedbackKey } from '../feedback.js';

const LOOKS = {
  running: { icon: 'loader', iconClass: 'w-4 h-4 animate-spin', textClass: 'text-ostrivan-text-secondary' },
  done: { icon: 'check', iconClass: 'w-4 h-4', textClass: 'text-ostrivan-success' },
  warning: { icon: 'alertTriangle', iconClass: 'w-4 h-4', textClass: 'text-ostrivan-warning' },
  failed: { icon: 'alertTriangle', iconClass: 'w-4 h-4', textClass: 'text-ostrivan-error' },
};

export function renderFeedback(state, action, id, extraClass = '') {
  const key = feedbackKey(state.currentView, action, id);
  const entry = state.feedback?.[key];
  if (!entry || !Object.hasOwn(LOOKS, entry.state)) return '';
  const look = LOOKS[entry.state];
  return `
    <p class="text-sm ${look.textClass} flex items-start gap-2 break-words min-w-0 ${extraClass}" role="status" data-feedback="${escapeHtml(key)}" data-feedback-state="${entry.state}">
      <span class="flex-shrink-0 mt-0.5">${icon(look.icon, look.iconClass)}</span>
      <span class="min-w-0">${escapeHtml(entry.text)}</span>
    </p>
  `;
}
