import { test } from 'node:test';
import assert from 'node:assert/strict';
import { icons, icon } from '../../src/icons.js';

const NAMES = [
  'dashboard', 'folder', 'shield', 'shieldCheck', 'shieldAlert', 'activity', 'settings', 'plus', 'refresh',
  'trash', 'download', 'search', 'check', 'x', 'alertTriangle', 'info', 'file', 'fileCheck', 'fileX',
  'folderOpen', 'clock', 'hash', 'lock', 'chevronRight', 'chevronDown', 'externalLink', 'loader',
];

test('the table holds exactly the named icons, each one 24-unit line drawing', () => {
  assert.deepEqual(Object.keys(icons).sort(), [...NAMES].sort());
  for (const name of NAMES) {
    const markup = icons[name];
    assert.match(markup, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" /, name);
    for (const attribute of [
      'width="20"', 'height="20"', 'viewBox="0 0 24 24"', 'fill="none"', 'stroke="currentColor"',
      'stroke-width="2"', 'stroke-linecap="round"', 'stroke-linejoin="round"',
    ]) {
      assert.ok(markup.includes(attribute), `${name} lacks ${attribute}`);
    }
    assert.ok(markup.endsWith('</svg>'), name);
    assert.equal(markup.match(/<svg/g).length, 1, name);
  }
});

test('icon inserts the given classes right after the tag name', () => {
  assert.equal(icon('plus'), icons.plus);
  assert.equal(icon('plus', ''), icons.plus);
  assert.ok(icon('plus', 'w-5 h-5').startsWith('<svg class="w-5 h-5" xmlns='));
  // The given class comes before the loader's own, so it is the one the parser keeps.
  const loader = icon('loader', 'w-8 h-8');
  assert.ok(loader.indexOf('class="w-8 h-8"') < loader.indexOf('class="animate-spin"'));
  assert.ok(icon('loader').includes('class="animate-spin"'));
});

test('an unknown name yields nothing and a console warning', (t) => {
  const warn = t.mock.method(console, 'warn', () => {});
  assert.equal(icon('nope', 'w-4'), '');
  assert.equal(icon('toString'), '');
  assert.deepEqual(warn.mock.calls.map((c) => c.arguments), [['Icon not found: nope'], ['Icon not found: toString']]);
});
