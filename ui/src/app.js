// The root component: renders the whole page from the store, binds the
// handlers of each fresh render, and runs start-up; what the controls do is
// in Actions.
import { Sidebar } from './views/sidebar.js';
import { DashboardView } from './views/dashboard.js';
import { ProtectedFilesView } from './views/protected-files.js';
import { IntegrityCheckView } from './views/integrity-check.js';
import { EventLogView } from './views/event-log.js';
import { SettingsView } from './views/settings.js';
import { renderBanners } from './views/banners.js';
import { Actions } from './actions.js';
import { nativeToPage } from './settings-map.js';
import { isSwitchOn } from './views/settings.js';
import { errorText } from './format.js';
import { feedbackKey, withoutAnswers } from './feedback.js';
import { measurePathChars } from './views/fit-paths.js';
import { morphChildren, morphElement } from './morph.js';
import { factsFrom } from './facts.js';

// How often the relative times ("5 minutes ago") are drawn again while a view stays open.
export const CLOCK_TICK_MS = 30000;

export const LOG_PREFIX = '[Ostrivan Halvek]';

// The patterns every scan applies, or null when the native record gave none.
function excludePatternsOf(native) {
  const patterns = native?.exclude_patterns;
  return Array.isArray(patterns) ? patterns.filter((p) => typeof p === 'string') : null;
}

const VIEWS = {
  dashboard: DashboardView,
  files: ProtectedFilesView,
  integrity: IntegrityCheckView,
  events: EventLogView,
  settings: SettingsView,
};

export class App extends Actions {
  constructor(store, router, api) {
    super(store, api);
    this.router = router;
    this.root = null;
  }

  render() {
    const state = this.store.getState();
    if (state.loading) return this.renderLoading();
    const regions = this.renderRegions(state);
    return `
      <div class="flex h-screen overflow-hidden">
        ${regions.sidebar}
        <main class="flex-1 overflow-y-auto bg-ostrivan-bg-primary">
          <div class="p-6 lg:p-8 max-w-7xl mx-auto">
            <div data-region="banners">${regions.banners}</div>
            <div data-region="view" data-view="${state.currentView}">${regions.view}</div>
          </div>
        </main>
      </div>
    `;
  }

  // The three parts of the page that are drawn on their own: each is brought
  // up to date only when its markup changed.
  renderRegions(state) {
    return {
      sidebar: new Sidebar(this.store, this.router).render(),
      banners: renderBanners(state),
      view: this.renderView(state.currentView),
    };
  }

  renderLoading() {
    return `
      <div class="flex items-center justify-center h-screen bg-ostrivan-bg-primary">
        <div class="text-center">
          <div class="inline-block animate-spin rounded-full h-12 w-12 border-4 border-ostrivan-accent border-t-transparent"></div>
          <p class="mt-4 text-ostrivan-text-secondary">Initializing Ostrivan Halvek...</p>
        </div>
      </div>
    `;
  }

  renderView(viewId) {
    const View = Object.hasOwn(VIEWS, viewId) ? VIEWS[viewId] : DashboardView;
    return new View(this.store, this.api).render();
  }

  // Draws what changed since the last call: the loading screen or the page
  // frame once, then per region only when its markup differs, and inside a
  // region only the elements that differ (morph.js). A new view is drawn
  // whole and opens at its top.
  refresh() {
    if (!this.root) return;
    const state = this.store.getState();
    if (state.loading) {
      if (this.mounted !== 'loading') {
        this.root.innerHTML = this.renderLoading();
        this.mounted = 'loading';
      }
      return;
    }
    if (this.mounted !== 'page') {
      this.root.innerHTML = this.render();
      this.mounted = 'page';
      this.shown = { ...this.renderRegions(state), viewId: state.currentView };
    } else {
      const regions = this.renderRegions(state);
      if (regions.sidebar !== this.shown.sidebar) morphElement(this.root.querySelector('.sidebar'), regions.sidebar);
      if (regions.banners !== this.shown.banners) morphChildren(this.root.querySelector('[data-region="banners"]'), regions.banners);
      const viewRegion = this.root.querySelector('[data-region="view"]');
      if (state.currentView !== this.shown.viewId) {
        // Scrolled up before the new view is written: the layout is still
        // clean then, so moving the scroll position costs no extra layout.
        this.root.querySelector('main').scrollTop = 0;
        viewRegion.innerHTML = regions.view;
        viewRegion.dataset.view = state.currentView;
      } else if (regions.view !== this.shown.view) {
        morphChildren(viewRegion, regions.view);
      }
      this.shown = { ...regions, viewId: state.currentView };
    }
    this.fitPaths();
    // Set by an action whose result must be seen (View Details): brought into
    // view once, after the render it asked for.
    if (this.revealSelector) {
      const target = this.root.querySelector(this.revealSelector);
      this.revealSelector = null;
      target?.scrollIntoView?.({ block: 'nearest' });
    }
  }

  // The width the changed-file paths have, in characters of their monospaced
  // font. The column's width follows the window's, so it is read (one layout
  // read, nothing written in between) only when the window's width is new to
  // it or has changed, never on every render: a render that reads layout
  // would make the browser lay out the page at once instead of once a frame.
  // A change goes into the store, and the next render writes the fitted paths.
  fitPaths() {
    const doc = this.root?.ownerDocument;
    const width = doc?.defaultView?.innerWidth ?? 0;
    if (this.pathsFitAt === width && this.store.getState().pathChars !== null) return;
    const chars = measurePathChars(this.root);
    if (chars === null) return;
    // Measured again once the page's fonts are in.
    if (!doc.fonts || doc.fonts.status === 'loaded') this.pathsFitAt = width;
    if (chars !== this.store.getState().pathChars) this.store.setState({ pathChars: chars });
  }

  // Every click and every keystroke of the page is handled here, once: the
  // elements say what they do through their data attributes.
  attachEventListeners() {
    if (!this.root || this.listening) return;
    this.listening = true;
    this.root.addEventListener('click', (event) => {
      const el = event.target?.closest?.('[data-navigate], [data-action], [data-toggle]');
      if (!el || !this.root.contains(el) || el.disabled) return;
      if (el.dataset.navigate !== undefined) {
        event.preventDefault();
        this.router.navigate(el.dataset.navigate);
      } else if (el.dataset.action !== undefined) {
        event.preventDefault();
        this.handleAction(el.dataset.action, { ...el.dataset });
      } else {
        this.handleToggle(el.dataset.toggle, feedbackKey(this.store.getState().currentView, 'toggle', el.dataset.toggle));
      }
    });
    this.root.addEventListener('input', (event) => {
      const el = event.target?.closest?.('[data-input]');
      if (el && this.root.contains(el)) this.handleInput(el.dataset.input, el.value);
    });
  }

  async initializeApp() {
    console.log(`${LOG_PREFIX} Initializing...`);
    try {
      const reply = await this.api.initialize();
      const state = reply.state;
      const native = state.settings;
      this.store.setState({
        initialized: true,
        loading: false,
        initError: null,
        protectedPaths: state.protected_paths ?? [],
        facts: factsFrom(reply),
        integrityStatus: state.integrity_status || 'unknown',
        lastScanTime: state.last_scan_time,
        // The native run decides its overall status only when a full scan
        // finishes; a scan time with no status is a scan that did not.
        scanIncomplete: Boolean(state.last_scan_time) && state.integrity_status === 'unknown',
        // A false flag is a failed verification of this native run; true is
        // only the value every run starts with, so it proves nothing. The
        // chain's facts say more where the native side states them.
        chainStatus: state.event_chain_valid === false ? 'invalid' : 'unverified',
        events: Array.isArray(reply.recent_events) ? reply.recent_events : [],
        excludePatterns: excludePatternsOf(native),
        settings: { ...this.store.getState().settings, ...nativeToPage(native) },
      });
      if (native && typeof native === 'object') this.nativeSettings = { ...native };
      console.log(`${LOG_PREFIX} Initialized successfully`);
      return true;
    } catch (error) {
      console.error(`${LOG_PREFIX} Initialization failed:`, error);
      this.store.setState({ loading: false, initialized: false, initError: errorText(error) });
      // The directories do not depend on the chain that failed to load.
      await this.refreshPaths();
      return false;
    }
  }

  // After the first render: the chain check the settings ask for, then the
  // real length of the chain.
  async afterInitialize() {
    if (!this.store.getState().initialized) return;
    if (isSwitchOn(this.store.getState().settings, 'verifyChainOnStartup')) await this.verifyEventChain(undefined, { atStart: true });
    else await this.refreshEvents();
  }

  async retryInitialize() {
    this.store.setState({ notice: null });
    if (await this.initializeApp()) await this.afterInitialize();
  }

  // Each action that runs a command reports beside the control it was started
  // from: the view shown at the click, the action (or the control's own
  // data-origin where a view has two controls for one action), and the folder of a card.
  async handleAction(action, data = {}) {
    const view = this.store.getState().currentView;
    const here = (id) => feedbackKey(view, data.origin ?? action, id);
    switch (action) {
      case 'scan':
        return this.runScan(here());
      case 'add-path':
        return this.addProtectedPath(here());
      case 'remove-path':
        return this.removeProtectedPath(data.pathId, here());
      case 'export-report':
      case 'export-events':
        return this.exportReport(here());
      case 'verify-chain':
        return this.verifyEventChain(here());
      case 'scan-path':
        return this.scanPath(data.pathId, here(data.pathId));
      case 'view-tree':
        return this.openFileTree(data.pathId);
      case 'close-tree':
        return this.closeFileTree();
      case 'toggle-node':
        return this.toggleTreeNode(data.node);
      case 'more-nodes':
        return this.showMoreTreeChildren(data.node);
      case 'view-details':
        return this.showFileDetails(data.file, data.row === undefined ? undefined : Number(data.row));
      case 'close-details':
        return this.store.setState({ fileDetails: null });
      case 'show-event':
        return this.showEvent(data.event);
      case 'show-alerts':
        this.store.setState({ eventFilter: 'alerts' });
        return this.router.navigate('/events');
      case 'show-chain-failure':
        return this.showChainFailure();
      case 'changes-kind':
        return this.setChangesView({ kind: data.kind, page: 0 });
      case 'changes-page':
        return this.turnChangesPage(data.page);
      case 'alert-files-more':
        return this.showMoreAlertFiles(data.event);
      case 'event-filter':
        return this.store.setState({ eventFilter: data.filter });
      case 'load-more-events':
        return this.loadMoreEvents();
      case 'dismiss-notice':
        return this.store.setState({ notice: null });
      case 'retry-initialize':
        return this.retryInitialize();
      default:
        console.warn('Unknown action:', action);
    }
  }

  // A view left behind takes its answers with it: coming back shows no old news.
  // The Event Log reads the chain again each time it is shown.
  setView(view) {
    const state = this.store.getState();
    const shown = view !== state.currentView;
    this.store.setState(shown ? { currentView: view, feedback: withoutAnswers(state.feedback) } : { currentView: view });
    if (shown && view === 'events' && state.initialized) this.refreshChain();
  }

  // A failed verification leads to the first event it refused, in the whole
  // list where that event is shown; with none named, to the whole list.
  showChainFailure() {
    const first = this.store.getState().chainCheck?.invalidEventIds?.[0];
    if (first) return this.showEvent(first);
    this.store.setState({ eventFilter: 'all', eventSearch: '' });
    return this.router.navigate('/events');
  }

  handleInput(name, value) {
    if (name === 'event-search') this.store.setState({ eventSearch: value });
    else if (name === 'changes-name') this.setChangesView({ name: value, page: 0 });
  }

}

// Start-up once the document has loaded. Returns the App, or null when the
// document has no root element.
export async function startPage(doc, { store, router, api }) {
  const root = doc.getElementById('app');
  if (!root) {
    console.error(`${LOG_PREFIX} App root element not found`);
    return null;
  }
  const app = new App(store, router, api);
  app.root = root;
  app.refresh();
  await app.initializeApp();
  app.attachEventListeners();
  app.refresh();
  store.subscribe(() => app.refresh());
  router.subscribe((view) => app.setView(view));
  router.init();
  // The paths are fitted to their column again when the window changes size.
  doc.defaultView?.addEventListener('resize', () => app.fitPaths());
  // Nothing in the store changes; the render reads the clock again.
  doc.defaultView?.setInterval?.(() => store.setState({}), CLOCK_TICK_MS);
  await app.afterInitialize();
  return app;
}
