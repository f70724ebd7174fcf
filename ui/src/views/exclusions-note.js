// One line on the Protected Files view: the files the exclusion patterns leave
// out are in no count, no tree and no scan, so the view says they exist.
import { icon } from '../icons.js';
import { escapeHtml } from '../format.js';

const SHOWN = 3;

export function renderExclusionsNote(patterns) {
  let which = '';
  if (Array.isArray(patterns) && patterns.length > 0) {
    const named = patterns.slice(0, SHOWN).map((p) => `<span class="font-mono">${escapeHtml(p)}</span>`).join(', ');
    which = ` (${named}${patterns.length > SHOWN ? ', ...' : ''})`;
  } else if (Array.isArray(patterns)) {
    return '';
  }
  return `
    <p class="text-sm text-ostrivan-text-secondary flex items-center gap-2" data-exclusions-note>
      <span class="text-ostrivan-text-muted flex-shrink-0">${icon('info', 'w-4 h-4')}</span>
      <span>Files matching the exclusion patterns${which} are not monitored. <a href="#/settings" class="text-ostrivan-accent hover:text-ostrivan-text-primary" data-navigate="/settings">See the patterns in Settings</a></span>
    </p>
  `;
}
