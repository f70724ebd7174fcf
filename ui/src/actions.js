// What the page's controls do: each action calls its commands, puts the answers
// into the store, and fetches again whatever the command changed on the native
// side (the directory records, the event chain), so the page never shows a
// figure older than the last thing the user did. A failure is shown to the user
// as well as written to the console.
import { folderStatus, overallFromScanResults, scanRunning } from './status.js';
import { factsFrom } from './facts.js';
import { pageToNative } from './settings-map.js';
import { changedFileRows, markBaselines, mergeScanResult } from './scan-results.js';
import { chainCheckFrom } from './chain-check.js';
import { chainFeedback, done, failed, running, scanFeedback, scanPathFeedback, withoutAnswers } from './feedback.js';
import { isInert, isSwitchOn } from './views/settings.js';
import { appendEvents } from './event-kinds.js';
import { CHILD_BATCH } from './file-tree.js';
import { ALERT_FILES_BATCH, ALERT_FILES_MORE } from './views/alert-files.js';
import { changesViewOf, filterChangedRows, pageOfRows, turnPage } from './changes-list.js';
import { clockTime, errorText } from './format.js';

export const EVENT_PAGE = 50;

function sameRecord(a, b) {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => JSON.stringify(a[k]) === JSON.stringify(b[k]));
}

export class Actions {
  constructor(store, api) {
    this.store = store;
    this.api = api;
    // The last native Settings record seen, so that a change sends back the
    // native keys the page never shows exactly as they were.
    this.nativeSettings = null;
  }

  // Console line with the action's own text, and the same failure on screen:
  // beside the control that started the action when it has a line there
  // (`shownBeside`), else in the notice above the view; never both.
  fail(consoleText, userText, error, shownBeside = false) {
    console.error(consoleText, error);
    if (!shownBeside) this.store.setState({ notice: { text: `${userText}: ${errorText(error)}` } });
  }

  // An answer that refuses what the user asked (a name the native side will
  // not take, a file it cannot check) is the outcome of the action, shown
  // beside its control, not a fault of the page.
  refused(consoleText, error) {
    console.warn(consoleText, error);
  }

  // An open file tree shows the manifest as it was when it was fetched: a scan
  // of its folder stores a new one, so the tree is fetched again.
  async refreshOpenTree(pathIds) {
    const tree = this.store.getState().fileTree;
    if (!tree || !pathIds.includes(tree.pathId)) return;
    try {
      const root = await this.api.getFileTree(tree.pathId);
      if (this.store.getState().fileTree?.pathId !== tree.pathId) return;
      this.store.setState({ fileTree: { ...this.store.getState().fileTree, root, loading: false, error: null } });
    } catch (error) {
      if (this.store.getState().fileTree?.pathId !== tree.pathId) return;
      this.refused('Failed to load file tree:', error);
      this.store.setState({ fileTree: { ...this.store.getState().fileTree, root: null, loading: false, error: errorText(error) } });
    }
  }

  // The line beside the control that started an action (no key, no line), as
  // a partial state to lay into the action's own change, or set on its own.
  // An action that starts takes the place of every answer shown before it.
  feedbackPatch(key, entry, base = this.store.getState().feedback) {
    if (!key) return {};
    const feedback = entry?.state === 'running' ? withoutAnswers(base) : { ...base };
    if (entry) feedback[key] = entry;
    else delete feedback[key];
    return { feedback };
  }

  setFeedback(key, entry) {
    if (key) this.store.setState(this.feedbackPatch(key, entry));
  }

  // The records and the facts the native side states about them and the
  // chain, read again after every command: each status the page shows is
  // drawn from them (status.js). The session's scan results are marked again
  // with the facts of their folders' first scans.
  // A state that cannot be read (a start-up that failed the same way) still
  // lists the directories from their records alone.
  async refreshPaths() {
    let next;
    try {
      const reply = await this.api.initialize();
      const paths = reply?.state?.protected_paths;
      if (!reply?.state || typeof reply.state !== 'object') throw new Error('The reply holds no state');
      next = { facts: factsFrom(reply) };
      if (Array.isArray(paths)) next.protectedPaths = paths;
      // The native run's own last full scan, which a scan of another page may have moved.
      if (typeof reply.state.last_scan_time === 'string') next.lastScanTime = reply.state.last_scan_time;
    } catch (stateError) {
      console.warn('Failed to read the state again:', stateError);
      try {
        const paths = await this.api.getProtectedPaths();
        next = Array.isArray(paths) ? { protectedPaths: paths } : {};
      } catch (error) {
        this.fail('Failed to load protected paths:', 'Could not load the protected paths', error);
        return;
      }
    }
    const state = this.store.getState();
    next.scanResults = markBaselines(state.scanResults, { ...state, ...next });
    this.store.setState(next);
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

  // The results land together with the facts they changed, so that no
  // render shows this scan's lists beside the facts from before it.
  async runScan(feedbackKey) {
    const before = this.store.getState().protectedPaths;
    this.store.setState({ integrityStatus: 'scanning', ...this.feedbackPatch(feedbackKey, running('Scanning...')) });
    let scanned = (before ?? []).map((r) => r?.id);
    try {
      const results = await this.api.scanIntegrity();
      const overall = overallFromScanResults(results);
      if (Array.isArray(results)) scanned = results.map((r) => r?.path_id);
      this.store.setState({ scanResults: Array.isArray(results) ? results : null, changesView: null, fileDetails: null });
      await this.refreshPaths();
      // The result is the news now: every earlier answer is about folders as they were.
      const others = withoutAnswers(this.store.getState().feedback);
      this.store.setState({
        feedback: others,
        integrityStatus: overall,
        lastScanTime: new Date().toISOString(),
        scanIncomplete: overall === 'unknown',
        ...this.feedbackPatch(feedbackKey, scanFeedback(results), others),
      });
    } catch (error) {
      this.setFeedback(feedbackKey, failed(`Scan failed: ${errorText(error)}`));
      this.fail('Scan failed:', 'Scan failed', error, Boolean(feedbackKey));
      this.store.setState({ integrityStatus: 'unknown', scanIncomplete: true });
      await this.refreshPaths();
    }
    await this.refreshOpenTree(scanned);
    await this.refreshEvents();
  }

  // One folder: its record, and so every view's status, changes with it, and
  // a compromised folder leaves its alert in the chain.
  async scanPath(pathId, feedbackKey) {
    const scanning = (ids) => this.store.setState({ scanningPathIds: ids });
    this.store.setState({
      scanningPathIds: [...this.store.getState().scanningPathIds, pathId],
      ...this.feedbackPatch(feedbackKey, running('Scanning...')),
    });
    try {
      const result = await this.api.scanPath(pathId);
      this.store.setState({ scanResults: mergeScanResult(this.store.getState().scanResults, result), changesView: null, fileDetails: null });
      scanning(this.store.getState().scanningPathIds.filter((id) => id !== pathId));
      await this.refreshPaths();
      const state = this.store.getState();
      const marked = (state.scanResults ?? []).find((r) => r?.path_id === pathId) ?? result;
      const record = (state.protectedPaths ?? []).find((r) => r?.id === pathId);
      const others = withoutAnswers(state.feedback);
      this.store.setState({
        feedback: others,
        ...this.feedbackPatch(feedbackKey, scanPathFeedback(marked, record ? folderStatus(record, state) : null), others),
      });
    } catch (error) {
      scanning(this.store.getState().scanningPathIds.filter((id) => id !== pathId));
      this.setFeedback(feedbackKey, failed(`Scan failed: ${errorText(error)}`));
      this.fail('Failed to scan path:', 'Scan failed', error, Boolean(feedbackKey));
      await this.refreshPaths();
    }
    await this.refreshOpenTree([pathId]);
    await this.refreshEvents();
  }

  async addProtectedPath(feedbackKey) {
    let path;
    this.setFeedback(feedbackKey, running('Waiting for the folder dialog...'));
    try {
      path = await this.api.selectDirectory();
      if (typeof path !== 'string' || path === '') {
        this.setFeedback(feedbackKey, done('No folder chosen'));
        return;
      }
      this.setFeedback(feedbackKey, running(`Adding ${path}...`));
      await this.api.addProtectedPath(path);
      this.setFeedback(feedbackKey, done(`Added ${path}`));
    } catch (error) {
      this.setFeedback(feedbackKey, failed(`Could not add the path: ${errorText(error)}`));
      if (feedbackKey) this.refused('Failed to add path:', error);
      else this.fail('Failed to add path:', 'Could not add the path', error);
    }
    // Also after a failure: the directory may stand although its event could not be written.
    if (typeof path === 'string' && path !== '') {
      await this.refreshPaths();
      await this.refreshEvents();
    }
  }

  async removeProtectedPath(pathId, feedbackKey) {
    const record = (this.store.getState().protectedPaths ?? []).find((p) => p?.id === pathId);
    const name = record?.path ?? pathId;
    this.setFeedback(feedbackKey, running(`Removing ${name}...`));
    try {
      await this.api.removeProtectedPath(pathId);
      this.setFeedback(feedbackKey, done(`Removed ${name}`));
    } catch (error) {
      this.setFeedback(feedbackKey, failed(`Could not remove the path: ${errorText(error)}`));
      this.fail('Failed to remove path:', 'Could not remove the path', error, Boolean(feedbackKey));
    }
    const { fileTree, scanResults } = this.store.getState();
    this.store.setState({
      fileTree: fileTree?.pathId === pathId ? null : fileTree,
      scanResults: Array.isArray(scanResults) ? scanResults.filter((r) => r?.path_id !== pathId) : scanResults,
    });
    await this.refreshPaths();
    await this.refreshEvents();
  }

  async exportReport(feedbackKey) {
    this.setFeedback(feedbackKey, running('Waiting for the save dialog...'));
    try {
      await this.api.exportReport('json');
      // The command answers the same when the report was written and when the
      // dialog was cancelled.
      this.setFeedback(feedbackKey, done(`Export done at ${clockTime()}, unless the dialog was cancelled`));
    } catch (error) {
      this.setFeedback(feedbackKey, failed(`Export failed: ${errorText(error)}`));
      this.fail('Failed to export report:', 'Export failed', error, Boolean(feedbackKey));
    }
  }

  // `atStart` marks the one check the page makes by itself, right after start-up.
  async verifyEventChain(feedbackKey, { atStart = false } = {}) {
    const before = this.store.getState().chainStatus;
    // The check takes its turn after a scan that runs: the line says so.
    const text = scanRunning(this.store.getState()) ? 'Waiting for the scan to finish, then verifying the event chain...' : 'Verifying the event chain...';
    this.store.setState({ chainStatus: 'verifying', ...this.feedbackPatch(feedbackKey, running(text)) });
    try {
      const verification = await this.api.verifyEventChain();
      this.store.setState({
        chainStatus: verification?.valid === true ? 'valid' : 'invalid',
        chainCheck: chainCheckFrom(verification, new Date().toISOString(), atStart),
        ...this.feedbackPatch(feedbackKey, chainFeedback(verification)),
      });
    } catch (error) {
      this.store.setState({ chainStatus: before, ...this.feedbackPatch(feedbackKey, failed(`Chain verification failed: ${errorText(error)}`)) });
      this.fail('Failed to verify event chain:', 'Chain verification failed', error, Boolean(feedbackKey));
    }
    await this.refreshPaths();
    await this.refreshEvents();
  }

  // One event in the Event Log, marked and brought into view, with nothing
  // filtered out that would hide it.
  // An event older than the loaded ones is loaded first, a page at a time.
  async showEvent(eventId) {
    if (!eventId) return;
    this.store.setState({ eventFilter: 'all', eventSearch: '', shownEventId: eventId });
    this.router?.navigate('/events');
    const loaded = () => this.store.getState().events.some((e) => e?.id === eventId);
    const more = () => typeof this.store.getState().eventsTotal === 'number' && this.store.getState().events.length < this.store.getState().eventsTotal;
    while (!loaded() && more()) {
      const count = this.store.getState().events.length;
      await this.loadMoreEvents();
      if (this.store.getState().events.length === count) break;
    }
    // Brought into view by the render after the view is drawn.
    this.revealSelector = `[data-event-id="${String(eventId).replace(/["\\]/g, '\\$&')}"]`;
    this.store.setState({});
  }

  // Each time the Event Log is shown it reads the chain again: events cut or
  // changed while the window stayed open must not be listed as they were.
  async refreshChain() {
    await this.refreshPaths();
    await this.refreshEvents();
  }

  // An alert row lists a batch of its files more.
  showMoreAlertFiles(eventId) {
    const shown = { ...this.store.getState().alertFilesShown };
    shown[eventId] = (shown[eventId] ?? ALERT_FILES_BATCH) + ALERT_FILES_MORE;
    this.store.setState({ alertFilesShown: shown });
  }

  // The changed-files list: its kind, its path filter and its page.
  setChangesView(change) {
    this.store.setState({ changesView: { ...changesViewOf(this.store.getState()), ...change } });
  }

  turnChangesPage(where) {
    const state = this.store.getState();
    const view = changesViewOf(state);
    const { pages } = pageOfRows(filterChangedRows(changedFileRows(state.scanResults), view), view.page);
    this.setChangesView({ page: turnPage(view.page, pages, where) });
  }

  async openFileTree(pathId) {
    this.store.setState({ fileTree: { pathId, root: null, expanded: {}, shown: {}, loading: true, error: null } });
    try {
      const root = await this.api.getFileTree(pathId);
      if (this.store.getState().fileTree?.pathId !== pathId) return;
      this.store.setState({ fileTree: { ...this.store.getState().fileTree, root, loading: false } });
    } catch (error) {
      this.refused('Failed to load file tree:', error);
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

  // Opens the details of one changed row with the change the scan found, then
  // asks verify_file about the file as it is now. Each render of the panel asks
  // the window to bring it into view.
  async showFileDetails(filePath, rowIndex) {
    const rows = changedFileRows(this.store.getState().scanResults);
    const index = Number.isInteger(rowIndex) && rows[rowIndex]?.fullPath === filePath ? rowIndex : rows.findIndex((r) => r.fullPath === filePath);
    const found = rows[index];
    const row = found ? { change: found.change, previousHash: found.previousHash, currentHash: found.currentHash } : null;
    const base = { path: filePath, index, row };
    const show = (more) => {
      this.revealSelector = '[data-file-details]';
      this.store.setState({ fileDetails: { ...base, ...more } });
    };
    // A deleted file left the baseline with the scan: there is nothing to ask.
    if (row?.change === 'deleted') {
      show({ loading: false, reply: null, error: null });
      return;
    }
    show({ loading: true, reply: null, error: null });
    try {
      const reply = await this.api.verifyFile(filePath);
      if (this.store.getState().fileDetails?.path !== filePath) return;
      show({ loading: false, reply, error: null });
    } catch (error) {
      this.refused('Failed to verify file:', error);
      if (this.store.getState().fileDetails?.path !== filePath) return;
      show({ loading: false, reply: null, error: errorText(error) });
    }
  }

  // A switch goes to the opposite of what it shows (an absent key may show as
  // on). The switches with nothing behind them are disabled and never flip.
  handleToggle(key, feedbackKey) {
    if (isInert(key)) return;
    const settings = { ...this.store.getState().settings };
    settings[key] = !isSwitchOn(settings, key);
    this.store.setState({ settings, ...this.feedbackPatch(feedbackKey, running('Saving...')) });
    // Not awaited: the switch has already moved; a refusal is shown when it comes.
    this.saveSettings(settings).then(
      (sent) => this.setFeedback(feedbackKey, done(sent ? `Saved at ${clockTime()}` : `${settings[key] ? 'On' : 'Off'} until the window is closed`)),
      (error) => {
        this.setFeedback(feedbackKey, failed(`Not saved: ${errorText(error)}`));
        this.fail('Failed to save settings:', 'Settings were not saved', error, Boolean(feedbackKey));
      },
    );
  }

  // Sends the native record when a page change touches one of its keys; a
  // page-only key changes nothing native, so no settings event is recorded for
  // it. Answers whether anything was sent.
  async saveSettings(pageSettings) {
    let base = this.nativeSettings;
    if (!base) {
      // Start-up never delivered the native record; fetch it rather than
      // invent values for the keys the page cannot show.
      const fetched = await this.api.getSettings();
      base = fetched && typeof fetched === 'object' ? fetched : {};
    }
    const native = pageToNative(pageSettings, base);
    if (sameRecord(native, base)) {
      this.nativeSettings = base;
      return false;
    }
    await this.api.updateSettings(native);
    this.nativeSettings = native;
    await this.refreshPaths();
    await this.refreshEvents();
    return true;
  }
}
