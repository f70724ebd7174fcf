// Brings a part of the document to new markup by changing only what differs:
// attributes, texts and the children that came or went. An element that is the
// same in both is left alone, so it keeps its scroll position, its focus and
// the text being typed into it, and a test's reference to it stays valid.
// Children that carry `data-key` are matched by key (rows of a list keep their
// element when rows before them come or go); the others by position and kind.

function keyOf(node) {
  return node.nodeType === 1 ? node.getAttribute('data-key') : null;
}

function sameKind(a, b) {
  return a.nodeType === b.nodeType && a.nodeName === b.nodeName;
}

function patchAttributes(old, fresh) {
  for (const { name, value } of Array.from(fresh.attributes)) {
    if (old.getAttribute(name) !== value) old.setAttribute(name, value);
  }
  for (const { name } of Array.from(old.attributes)) {
    if (!fresh.hasAttribute(name)) old.removeAttribute(name);
  }
  // A field's shown value is its property once the user has typed; the field
  // being typed into keeps what it holds.
  if (old.nodeName === 'INPUT' && old !== old.ownerDocument.activeElement) {
    const value = fresh.getAttribute('value') ?? '';
    if (old.value !== value) old.value = value;
  }
}

function patchNode(old, fresh) {
  if (old.nodeType !== 1) {
    if (old.nodeValue !== fresh.nodeValue) old.nodeValue = fresh.nodeValue;
    return;
  }
  if (old.isEqualNode(fresh)) return;
  patchAttributes(old, fresh);
  patchChildren(old, fresh);
}

function patchChildren(parent, next) {
  const keyed = new Map();
  for (let n = parent.firstChild; n; n = n.nextSibling) {
    const key = keyOf(n);
    if (key !== null) keyed.set(key, n);
  }
  // Every node before `cursor` is in its final place.
  let cursor = parent.firstChild;
  for (const fresh of Array.from(next.childNodes)) {
    const key = keyOf(fresh);
    let match = null;
    if (key !== null) {
      const candidate = keyed.get(key);
      if (candidate && sameKind(candidate, fresh)) {
        match = candidate;
        keyed.delete(key);
      }
    } else if (cursor && keyOf(cursor) === null && sameKind(cursor, fresh)) {
      match = cursor;
    }
    if (match) {
      if (match === cursor) cursor = cursor.nextSibling;
      else parent.insertBefore(match, cursor);
      patchNode(match, fresh);
    } else {
      parent.insertBefore(fresh, cursor);
    }
  }
  while (cursor) {
    const stale = cursor;
    cursor = cursor.nextSibling;
    parent.removeChild(stale);
  }
}

function parse(doc, markup) {
  const template = doc.createElement('template');
  template.innerHTML = markup;
  return template.content;
}

// The children of `target` become those of `markup`.
export function morphChildren(target, markup) {
  patchChildren(target, parse(target.ownerDocument, markup));
}

// `target` becomes the one element `markup` describes; answers the element now
// in its place (itself, unless the tag changed).
export function morphElement(target, markup) {
  const fresh = parse(target.ownerDocument, markup.trim()).firstElementChild;
  if (!fresh) return target;
  if (!sameKind(target, fresh)) {
    target.replaceWith(fresh);
    return fresh;
  }
  patchNode(target, fresh);
  return target;
}
