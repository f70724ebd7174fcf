import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Store, initialState } from '../../src/store.js';
import { Router, ROUTES } from '../../src/router.js';

test('initial state', () => {
  assert.deepEqual(initialState(), {
    initialized: false,
    loading: true,
    currentView: 'dashboard',
    protectedPaths: [],
    integrityStatus: 'unknown',
    lastScanTime: null,
    initError: null,
    notice: null,
    events: [],
    eventsTotal: null,
    eventFilter: 'all',
    alertFilesShown: {},
    eventSearch: '',
    shownEventId: null,
    chainStatus: 'unverified',
    chainCheck: null,
    scanResults: null,
    scanIncomplete: false,
    scanningPathIds: [],
    changesView: null,
    pathChars: null,
    fileTree: null,
    fileDetails: null,
    feedback: {},
    excludePatterns: null,
    facts: null,
    settings: { autoScan: true, scanInterval: 3600, notificationsEnabled: true, theme: 'dark' },
  });
});

test('setState merges shallowly into a new object and notifies in subscription order', () => {
  const store = new Store();
  const before = store.getState();
  const seen = [];
  store.subscribe((s) => seen.push(['a', s.integrityStatus]));
  const unsubscribe = store.subscribe((s) => seen.push(['b', s.integrityStatus]));
  store.setState({ integrityStatus: 'verified', settings: { theme: 'dark' } });
  const after = store.getState();
  assert.notEqual(after, before);
  assert.equal(before.integrityStatus, 'unknown');
  assert.deepEqual(after.settings, { theme: 'dark' }, 'a nested object is replaced whole');
  assert.equal(after.loading, true);
  unsubscribe();
  store.setState({ integrityStatus: 'compromised' });
  assert.deepEqual(seen, [['a', 'verified'], ['b', 'verified'], ['a', 'compromised']]);
});

// A stand-in window whose hash change event fires only when the value changes,
// like a browser's; events are delivered at once to keep the test synchronous.
function fakeWindow(initialHash = '') {
  const listeners = [];
  let hash = initialHash;
  const win = {
    location: {
      get hash() {
        return hash;
      },
      set hash(value) {
        const next = value === '' ? '' : `#${String(value).replace(/^#/, '')}`;
        const changed = next !== hash;
        hash = next;
        if (changed) for (const l of listeners) l();
      },
    },
    addEventListener(type, listener) {
      if (type === 'hashchange') listeners.push(listener);
    },
  };
  return win;
}

test('router navigation table', () => {
  const cases = [
    ['', 'dashboard', '#/'],
    ['#/', 'dashboard', '#/'],
    ['#/files', 'files', '#/files'],
    ['#/integrity', 'integrity', '#/integrity'],
    ['#/events', 'events', '#/events'],
    ['#/settings', 'settings', '#/settings'],
    ['#/nope', 'dashboard', '#/'],
    ['#/Files', 'dashboard', '#/'],
  ];
  for (const [start, view, hash] of cases) {
    const win = fakeWindow(start);
    const router = new Router(ROUTES, '/', win);
    assert.equal(router.getView(), null);
    router.init();
    assert.equal(router.getView(), view, start);
    assert.equal(win.location.hash, hash, start);
  }
});

test('a link to another route notifies twice, to the same route once', () => {
  const win = fakeWindow('#/');
  const router = new Router(ROUTES, '/', win);
  router.init();
  const seen = [];
  router.subscribe((view) => seen.push(view));
  router.navigate('/files');
  assert.deepEqual(seen, ['files', 'files']);
  seen.length = 0;
  router.navigate('/files');
  assert.deepEqual(seen, ['files']);
});

test('an unknown default route still shows the dashboard', () => {
  const win = fakeWindow('#/x');
  const router = new Router([{ path: '/a', view: 'a' }], '/missing', win);
  router.navigate('/x');
  assert.equal(router.getView(), 'dashboard');
});
