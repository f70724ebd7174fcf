// What the page's controls do: each action calls its commands, puts the answers
// into the store, and fetches again whatever the command changed on the native
// side (the directory records, the event chain), so the page never shows a
// figure older than the last thing the user did. A failure is shown to the user
// as well as written to the console.
import { overallFromScanResults } from './scan-status.js';
import { pageToNative } from './settings-map.js';
import { isBaselineScan, markBaselines, mergeScanResult } from './scan-results.js';
import { chainCheckFrom } from './chain-check.js';
import { appendEvents } from './event-kinds.js';
import { CHILD_BATCH } from './file-tree.js';
import { errorText } from './format.js';

export const EVENT_PAGE = 50;

export class Actions {
  constructor(store, api) {
    this.store = store;
    this.api = api;
    // The last native Settings record seen, so that a change sends back the
    // native keys the page never shows exactly as they were.
    this.nativeSettings = null;
  }

  // Console line with the action's own text, and the same failure on screen.
  fail(consoleText, userText, error) {
    console.error(consoleText, error);
    this.store.setState({ notice: { text: `${userText}: ${errorText(error)}` } });
  }

  async refreshPaths() {
    try {
      const paths = await this.api.getProtectedPaths();
      if (Array.isArray(paths)) this.store.setState({ protectedPaths: paths });
    } catch (error) {
      this.fail('Failed to load protected paths:', 'Could not load the protected paths', error);
    }
  }

  // The newest events again, as many as are loaded (at least one page), with
  // the chain's real length.
  async refreshEvents() {
    const limit = Math.max(EVENT_PAGE, this.store.getState().events.length);
    try {
      const reply = await this.api.getEvents(limit);
      if (reply && Array.isArray(reply.events)) {
        this.store.setState({ events: reply.events, eventsTotal: Number(reply.total) || 0 });
      }
    } catch (error) {
      this.fail('Failed to load events:', 'Could not load the event log', error);
    }
  }

  async loadMoreEvents() {
    const loaded = this.store.getState().events;
    try {
      const reply = await this.api.getEvents(EVENT_PAGE, loaded.length);
      if (reply && Array.isArray(reply.events)) {
        this.store.setState({ events: appendEvents(this.store.getState().events, reply.events), eventsTotal: Number(reply.total) || 0 });
      }
    } catch (error) {
      this.fail('Failed to load events:', 'Could not load more events', error);
    }
  }

  async runScan() {
    // The records as they stood before the scan tell its first scans apart.
    const before = this.store.getState().protectedPaths;
    this.store.setState({ integrityStatus: 'scanning' });
    try {
      const results = await this.api.scanIntegrity();
      const overall = overallFromScanResults(results);
      this.store.setState({
        integrityStatus: overall,
        lastScanTime: new Date().toISOString(),
        scanIncomplete: overall === 'unknown',
        scanResults: Array.isArray(results) ? markBaselines(results, before) : null,
      });
    } catch (error) {
      this.fail('Scan failed:', 'Scan failed', error);
      this.store.setState({ integrityStatus: 'unknown', scanIncomplete: true });
    }
    await this.refreshPaths();
    await this.refreshEvents();
  }

  // One folder: its record, and so every view's status, changes with it, and
  // a compromised folder leaves its alert in the chain.
  async scanPath(pathId) {
    const scanning = (ids) => this.store.setState({ scanningPathIds: ids });
    const before = this.store.getState().protectedPaths.find((r) => r?.id === pathId);
    scanning([...this.store.getState().scanningPathIds, pathId]);
    try {
      const answered = await this.api.scanPath(pathId);
      const result = isBaselineScan(answered, before) ? { ...answered, baseline: true } : answered;
      this.store.setState({ scanResults: mergeScanResult(this.store.getState().scanResults, result) });
    } catch (error) {
      this.fail('Failed to scan path:', 'Scan failed', error);
    }
    scanning(this.store.getState().scanningPathIds.filter((id) => id !== pathId));
    await this.refreshPaths();
    await this.refreshEvents();
  }

  async addProtectedPath() {
    let path;
    try {
      path = await this.api.selectDirectory();
      if (typeof path !== 'string' || path === '') return;
      await this.api.addProtectedPath(path);
    } catch (error) {
      this.fail('Failed to add path:', 'Could not add the path', error);
    }
    // Also after a failure: the directory may stand although its event could not be written.
    if (typeof path === 'string' && path !== '') {
      await this.refreshPaths();
      await this.refreshEvents();
    }
  }

  async removeProtectedPath(pathId) {
    try {
      await this.api.removeProtectedPath(pathId);
    } catch (error) {
      this.fail('Failed to remove path:', 'Could not remove the path', error);
    }
    const { fileTree, scanResults } = this.store.getState();
    this.store.setState({
      fileTree: fileTree?.pathId === pathId ? null : fileTree,
      scanResults: Array.isArray(scanResults) ? scanResults.filter((r) => r?.path_id !== pathId) : scanResults,
    });
    await this.refreshPaths();
    await this.refreshEvents();
  }

  async exportReport() {
    try {
      await this.api.exportReport('json');
    } catch (error) {
      this.fail('Failed to export report:', 'Export failed', error);
    }
  }

  // `atStart` marks the one check the page makes by itself, right after start-up.
  async verifyEventChain({ atStart = false } = {}) {
    const before = this.store.getState().chainStatus;
    this.store.setState({ chainStatus: 'verifying' });
    try {
      const verification = await this.api.verifyEventChain();
      this.store.setState({
        chainStatus: verification?.valid === true ? 'valid' : 'invalid',
        chainCheck: chainCheckFrom(verification, new Date().toISOString(), atStart),
      });
    } catch (error) {
      this.store.setState({ chainStatus: before });
      this.fail('Failed to verify event chain:', 'Chain verification failed', error);
    }
    await this.refreshEvents();
  }

  async openFileTree(pathId) {
    this.store.setState({ fileTree: { pathId, root: null, expanded: {}, shown: {}, loading: true, error: null } });
    try {
      const root = await this.api.getFileTree(pathId);
      if (this.store.getState().fileTree?.pathId !== pathId) return;
      this.store.setState({ fileTree: { ...this.store.getState().fileTree, root, loading: false } });
    } catch (error) {
      console.error('Failed to load file tree:', error);
      if (this.store.getState().fileTree?.pathId !== pathId) return;
      this.store.setState({ fileTree: { ...this.store.getState().fileTree, loading: false, error: errorText(error) } });
    }
  }

  closeFileTree() {
    this.store.setState({ fileTree: null });
  }

  toggleTreeNode(address) {
    const tree = this.store.getState().fileTree;
    if (!tree) return;
    const expanded = { ...tree.expanded, [address]: !tree.expanded[address] };
    this.store.setState({ fileTree: { ...tree, expanded } });
  }

  showMoreTreeChildren(address) {
    const tree = this.store.getState().fileTree;
    if (!tree) return;
    const shown = { ...tree.shown, [address]: (tree.shown[address] ?? CHILD_BATCH) + CHILD_BATCH };
    this.store.setState({ fileTree: { ...tree, shown } });
  }

  async showFileDetails(filePath) {
    this.store.setState({ fileDetails: { path: filePath, loading: true, reply: null, error: null } });
    try {
      const reply = await this.api.verifyFile(filePath);
      this.store.setState({ fileDetails: { path: filePath, loading: false, reply, error: null } });
    } catch (error) {
      console.error('Failed to verify file:', error);
      this.store.setState({ fileDetails: { path: filePath, loading: false, reply: null, error: errorText(error) } });
    }
  }

  handleToggle(key) {
    const settings = { ...this.store.getState().settings };
    settings[key] = !settings[key];
    this.store.setState({ settings });
    // Not awaited: the switch has already moved; a refusal is shown when it comes.
    this.saveSettings(settings).catch((error) => this.fail('Failed to save settings:', 'Settings were not saved', error));
  }

  async chooseScanInterval(seconds) {
    const value = Number(seconds);
    if (!Number.isFinite(value)) return;
    const settings = { ...this.store.getState().settings, scanInterval: value };
    this.store.setState({ settings });
    try {
      await this.saveSettings(settings);
    } catch (error) {
      this.fail('Failed to save settings:', 'Settings were not saved', error);
    }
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
    await this.refreshEvents();
  }
}
