// Every class token found in a piece of markup, and whether a stylesheet has a
// rule for it (escaped the way CSS writes such names).
export function classTokens(markup) {
  const tokens = new Set();
  for (const match of markup.matchAll(/\sclass="([^"]*)"/g)) {
    for (const token of match[1].split(/\s+/)) if (token) tokens.add(token);
  }
  return tokens;
}

export function cssEscape(name) {
  return name.replace(/[^a-zA-Z0-9_-]/g, (ch) => `\\${ch}`).replace(/^-(\d)/, '-\\3$1 ');
}

export function hasRuleFor(css, className) {
  const selector = `.${cssEscape(className)}`;
  let at = css.indexOf(selector);
  while (at >= 0) {
    const next = css[at + selector.length];
    if (next === undefined || !/[a-zA-Z0-9_\\-]/.test(next)) return true;
    at = css.indexOf(selector, at + 1);
  }
  return false;
}
