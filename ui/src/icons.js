// The page's 27 line icons, drawn on a 24-unit grid with 2-unit round strokes in
// the text colour of their place, and `icon`, which looks one up by name.

const SVG_OPEN =
  '<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 24 24" fill="none" ' +
  'stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"';

function svg(body, ownAttributes = '') {
  return `${SVG_OPEN}${ownAttributes}>${body}</svg>`;
}

const SHIELD = '<path d="M12 3l8 3v6c0 5-3.5 8.2-8 9.5C7.5 20.2 4 17 4 12V6z"/>';
const SHEET = '<path d="M14 3H6a1 1 0 0 0-1 1v16a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V8z"/><path d="M14 3v5h5"/>';
const GEAR =
  '<path d="M19.08 9.53L21.84 10.24L21.84 13.76L19.08 14.47L18.75 15.26L20.2 17.72L17.72 20.2L15.26 18.75' +
  'L14.47 19.08L13.76 21.84L10.24 21.84L9.53 19.08L8.74 18.75L6.28 20.2L3.8 17.72L5.25 15.26L4.92 14.47' +
  'L2.16 13.76L2.16 10.24L4.92 9.53L5.25 8.74L3.8 6.28L6.28 3.8L8.74 5.25L9.53 4.92L10.24 2.16L13.76 2.16' +
  'L14.47 4.92L15.26 5.25L17.72 3.8L20.2 6.28L18.75 8.74z"/><circle cx="12" cy="12" r="3"/>';

export const icons = {
  dashboard: svg(
    '<rect x="3" y="3" width="7" height="10" rx="1.5"/><rect x="3" y="16" width="7" height="5" rx="1.5"/>' +
      '<rect x="14" y="3" width="7" height="5" rx="1.5"/><rect x="14" y="11" width="7" height="10" rx="1.5"/>',
  ),
  folder: svg('<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>'),
  shield: svg(SHIELD),
  shieldCheck: svg(`${SHIELD}<path d="M9 12l2 2 4-4"/>`),
  shieldAlert: svg(`${SHIELD}<path d="M12 8v4"/><path d="M12 16h.01"/>`),
  activity: svg('<path d="M2 12h4l3-8 6 16 3-8h4"/>'),
  settings: svg(GEAR),
  plus: svg('<path d="M12 5v14"/><path d="M5 12h14"/>'),
  refresh: svg(
    '<path d="M4 12a8 8 0 0 1 13.7-5.7L20 8.5"/><path d="M20 4v4.5h-4.5"/>' +
      '<path d="M20 12a8 8 0 0 1-13.7 5.7L4 15.5"/><path d="M4 20v-4.5h4.5"/>',
  ),
  trash: svg(
    '<path d="M4 7h16"/><path d="M9 7V4h6v3"/><path d="M6 7l1 13a1 1 0 0 0 1 1h8a1 1 0 0 0 1-1l1-13"/>' +
      '<path d="M10 11v6"/><path d="M14 11v6"/>',
  ),
  download: svg(
    '<path d="M12 3v12"/><path d="M7 10l5 5 5-5"/><path d="M4 15v4a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-4"/>',
  ),
  search: svg('<circle cx="11" cy="11" r="7"/><path d="M21 21l-5-5"/>'),
  check: svg('<path d="M5 12l5 5 9-10"/>'),
  x: svg('<path d="M6 6l12 12"/><path d="M18 6L6 18"/>'),
  alertTriangle: svg(
    '<path d="M10.3 4.3a2 2 0 0 1 3.4 0l7.5 13.2a2 2 0 0 1-1.7 3H4.5a2 2 0 0 1-1.7-3z"/>' +
      '<path d="M12 9v4"/><path d="M12 17h.01"/>',
  ),
  info: svg('<circle cx="12" cy="12" r="9"/><path d="M12 11v5"/><path d="M12 8h.01"/>'),
  file: svg(SHEET),
  fileCheck: svg(`${SHEET}<path d="M9 15l2 2 4-4"/>`),
  fileX: svg(`${SHEET}<path d="M10 12l4 4"/><path d="M14 12l-4 4"/>`),
  folderOpen: svg(
    '<path d="M3 18V6a1 1 0 0 1 1-1h5l2 2h7a1 1 0 0 1 1 1v2"/><path d="M3 18l3-7h15l-3 7a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z"/>',
  ),
  clock: svg('<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>'),
  hash: svg('<path d="M4 9h16"/><path d="M4 15h16"/><path d="M10 3L8 21"/><path d="M16 3l-2 18"/>'),
  lock: svg('<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/>'),
  chevronRight: svg('<path d="M9 6l6 6-6 6"/>'),
  chevronDown: svg('<path d="M6 9l6 6 6-6"/>'),
  externalLink: svg(
    '<path d="M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5"/><path d="M14 4h6v6"/><path d="M10 14L20 4"/>',
  ),
  // The loader spins wherever it is shown. A class given to `icon` is written
  // before this one, and the first class attribute is the one that counts.
  loader: svg('<path d="M21 12a9 9 0 1 1-6.2-8.56"/>', ' class="animate-spin"'),
};

export function icon(name, classes = '') {
  const markup = Object.hasOwn(icons, name) ? icons[name] : undefined;
  if (markup === undefined) {
    console.warn(`Icon not found: ${name}`);
    return '';
  }
  if (!classes) return markup;
  const tagEnd = markup.indexOf(' ');
  return `${markup.slice(0, tagEnd)} class="${classes}"${markup.slice(tagEnd)}`;
}
