// Every class the views can emit, in every status and with and without
// directories, has a rule in the built stylesheet: a class name the CSS
// generator did not see in the sources would silently have no effect.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadAssets } from '../support/static-server.js';
import { DIST_DIR } from '../support/paths.js';
import { classTokens, hasRuleFor } from '../support/class-coverage.js';
import { Store } from '../../src/store.js';
import { App } from '../../src/app.js';

const assets = loadAssets(DIST_DIR);
const css = [...assets].find(([k]) => k.endsWith('.css'))[1].toString('utf8');

const RECORDS = [
  { id: '1', path: 'C:\\Work\\Client\\Documents\\Reports\\Quarterly\\Archive\\More', file_count: 3, status: 'verified', last_scan: '2026-01-01T00:00:00Z' },
  { id: '2', path: '/srv/a', file_count: 0, status: 'compromised', last_scan: null },
  { id: '3', path: '/srv/b', status: 'modified' },
  { id: '4', path: '/srv/c', status: 'unknown' },
  { id: '5', path: '/srv/d', status: 'scanning' },
];

function allMarkup() {
  const pages = [];
  const store = new Store();
  const app = new App(store, null, null);
  pages.push(app.render());
  for (const view of ['dashboard', 'files', 'integrity', 'events', 'settings']) {
    for (const integrityStatus of ['verified', 'compromised', 'scanning', 'unknown']) {
      for (const protectedPaths of [[], RECORDS]) {
        for (const eventChainValid of [true, false]) {
          store.setState({
            loading: false,
            currentView: view,
            integrityStatus,
            protectedPaths,
            eventChainValid,
            lastScanTime: protectedPaths.length ? '2026-01-01T00:00:00Z' : null,
            settings: protectedPaths.length ? { autoScan: false, verifyChainOnStartup: false } : new Store().getState().settings,
          });
          pages.push(app.render());
        }
      }
    }
  }
  return pages.join('\n');
}

test('every class the views emit exists in the built stylesheet', () => {
  const tokens = classTokens(allMarkup());
  assert.ok(tokens.size > 100, 'the markup was collected');
  const missing = [...tokens].filter((t) => !hasRuleFor(css, t)).sort();
  assert.deepEqual(missing, []);
});

test('the check itself tells a defined class from an undefined one', () => {
  for (const name of ['lg:grid-cols-4', 'w-0.5', 'bg-ostrivan-bg-primary/50', '-translate-y-1/2', 'py-1.5', 'active', 'status-dot-warning']) {
    assert.ok(hasRuleFor(css, name), name);
  }
  for (const name of ['lg:grid-cols-5', 'w-0', 'bg-ostrivan-bg', 'toggle-kno']) {
    assert.ok(!hasRuleFor(css, name), name);
  }
});
