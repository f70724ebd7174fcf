// The root component: renders the whole page from the store, binds the click
// handlers of each fresh render, and carries out the actions those clicks name.
import { Sidebar } from './views/sidebar.js';
import { DashboardView } from './views/dashboard.js';
import { ProtectedFilesView } from './views/protected-files.js';
import { IntegrityCheckView } from './views/integrity-check.js';
import { EventLogView } from './views/event-log.js';
import { SettingsView } from './views/settings.js';
import { overallFromScanResults } from './scan-status.js';
import { nativeToPage, pageToNative } from './settings-map.js';

export const LOG_PREFIX = '[Ostrivan Halvek]';

const VIEWS = {
  dashboard: DashboardView,
  files: ProtectedFilesView,
  integrity: IntegrityCheckView,
  events: EventLogView,
  settings: SettingsView,
};

export class App {
  constructor(store, router, api) {
    this.store = store;
    this.router = router;
    this.api = api;
    this.root = null;
    // The last native Settings record seen, so that a toggle sends back the
    // native keys the page never shows exactly as they were.
    this.nativeSettings = null;
  }

  render() {
    const state = this.store.getState();
    if (state.loading) return this.renderLoading();
    return `
      <div class="flex h-screen overflow-hidden">
        ${new Sidebar(this.store, this.router).render()}
        <main class="flex-1 overflow-y-auto bg-ostrivan-bg-primary">
          <div class="p-6 lg:p-8 max-w-7xl mx-auto">
            ${this.renderView(state.currentView)}
          </div>
        </main>
      </div>
    `;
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

  refresh() {
    if (!this.root) return;
    this.root.innerHTML = this.render();
    this.attachEventListeners();
  }

  attachEventListeners() {
    if (!this.root) return;
    for (const el of this.root.querySelectorAll('[data-navigate]')) {
      el.addEventListener('click', (event) => {
        event.preventDefault();
        this.router.navigate(el.dataset.navigate);
      });
    }
    for (const el of this.root.querySelectorAll('[data-action]')) {
      el.addEventListener('click', async (event) => {
        event.preventDefault();
        await this.handleAction(el.dataset.action, { ...el.dataset });
      });
    }
    for (const el of this.root.querySelectorAll('[data-toggle]')) {
      el.addEventListener('click', () => this.handleToggle(el.dataset.toggle));
    }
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
        protectedPaths: state.protected_paths ?? [],
        integrityStatus: state.integrity_status || 'unknown',
        lastScanTime: state.last_scan_time,
        settings: { ...this.store.getState().settings, ...nativeToPage(native) },
      });
      if (native && typeof native === 'object') this.nativeSettings = { ...native };
      console.log(`${LOG_PREFIX} Initialized successfully`);
    } catch (error) {
      console.error(`${LOG_PREFIX} Initialization failed:`, error);
      this.store.setState({ loading: false, initialized: false });
    }
  }

  async handleAction(action, data = {}) {
    switch (action) {
      case 'scan':
        return this.runScan();
      case 'add-path':
        return this.addProtectedPath();
      case 'remove-path':
        return this.removeProtectedPath(data.pathId);
      case 'export-report':
        return this.exportReport();
      case 'verify-chain':
        return this.verifyEventChain();
      default:
        console.warn('Unknown action:', action);
    }
  }

  async runScan() {
    this.store.setState({ integrityStatus: 'scanning' });
    try {
      const results = await this.api.scanIntegrity();
      this.store.setState({ integrityStatus: overallFromScanResults(results), lastScanTime: new Date().toISOString() });
    } catch (error) {
      console.error('Scan failed:', error);
      this.store.setState({ integrityStatus: 'unknown' });
    }
  }

  async addProtectedPath() {
    try {
      const path = await this.api.selectDirectory();
      if (typeof path !== 'string' || path === '') return;
      await this.api.addProtectedPath(path);
      const paths = await this.api.getProtectedPaths();
      this.store.setState({ protectedPaths: paths });
    } catch (error) {
      console.error('Failed to add path:', error);
    }
  }

  async removeProtectedPath(pathId) {
    try {
      await this.api.removeProtectedPath(pathId);
      const paths = await this.api.getProtectedPaths();
      this.store.setState({ protectedPaths: paths });
    } catch (error) {
      console.error('Failed to remove path:', error);
    }
  }

  async exportReport() {
    try {
      await this.api.exportReport('json');
    } catch (error) {
      console.error('Failed to export report:', error);
    }
  }

  async verifyEventChain() {
    try {
      const verification = await this.api.verifyEventChain();
      this.store.setState({ eventChainValid: verification.valid });
    } catch (error) {
      console.error('Failed to verify event chain:', error);
    }
  }

  handleToggle(key) {
    const settings = { ...this.store.getState().settings };
    settings[key] = !settings[key];
    this.store.setState({ settings });
    // Not awaited: the switch has already moved, a refusal only reaches the console.
    this.saveSettings(settings).catch((error) => console.error(error));
  }

  async saveSettings(pageSettings) {
    let base = this.nativeSettings;
    if (!base) {
      // Start-up never delivered the native record; fetch it rather than
      // invent values for the keys the page cannot show.
      const fetched = await this.api.getSettings();
      base = fetched && typeof fetched === 'object' ? fetched : {};
    }
    const native = pageToNative(pageSettings, base);
    await this.api.updateSettings(native);
    this.nativeSettings = native;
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
  root.innerHTML = app.render();
  await app.initializeApp();
  app.refresh();
  store.subscribe(() => app.refresh());
  router.subscribe((view) => store.setState({ currentView: view }));
  router.init();
  return app;
}
