// The page's only door to the native side: one method per command, each sending
// the command's name and named arguments through the bridge's `invoke`. Without
// a bridge (a plain browser during development) every call answers a sample
// shaped like the native reply.
import { mockResponse } from './mock.js';

export const API_PREFIX = '[Ostrivan Halvek API] ';

function findInvoke(globalObject) {
  const invoke = globalObject?.nativeBridge?.core?.invoke;
  return typeof invoke === 'function' ? invoke : null;
}

export class BackendApi {
  constructor(globalObject = globalThis) {
    this.invokeFn = findInvoke(globalObject);
    this.ready = this.invokeFn !== null;
    if (!this.ready) {
      console.warn(`${API_PREFIX}Bridge invoke function is not available - running in development mode?`);
    }
  }

  // `refusalIsAnswer` marks the commands whose refusal is an ordinary answer
  // about the user's own files (a name that can't be added, a file that is
  // gone or ambiguous, a folder not scanned yet): it is logged as a warning,
  // not as an error of the page.
  async _invoke(cmd, args = {}, { refusalIsAnswer = false } = {}) {
    if (!this.ready) {
      console.warn(`${API_PREFIX}Mock call: ${cmd}`, args);
      return this._mockResponse(cmd, args);
    }
    try {
      return await this.invokeFn(cmd, args);
    } catch (error) {
      if (refusalIsAnswer) console.warn(`${API_PREFIX}Command refused: ${cmd}`, error);
      else console.error(`${API_PREFIX}Command failed: ${cmd}`, error);
      throw error;
    }
  }

  async _mockResponse(cmd, args = {}) {
    return mockResponse(cmd, args);
  }

  initialize() {
    return this._invoke('initialize');
  }

  getProtectedPaths() {
    return this._invoke('get_protected_paths');
  }

  addProtectedPath(path) {
    return this._invoke('add_protected_path', { path }, { refusalIsAnswer: true });
  }

  removeProtectedPath(pathId) {
    return this._invoke('remove_protected_path', { pathId });
  }

  scanIntegrity() {
    return this._invoke('scan_integrity');
  }

  scanPath(pathId) {
    return this._invoke('scan_path', { pathId });
  }

  getFileTree(pathId) {
    return this._invoke('get_file_tree', { pathId }, { refusalIsAnswer: true });
  }

  verifyFile(filePath) {
    return this._invoke('verify_file', { filePath }, { refusalIsAnswer: true });
  }

  // Without an offset the newest page; Load More asks for the next one.
  getEvents(limit = 50, offset) {
    return this._invoke('get_events', offset === undefined ? { limit } : { offset, limit });
  }

  verifyEventChain() {
    return this._invoke('verify_event_chain');
  }

  getSettings() {
    return this._invoke('get_settings');
  }

  updateSettings(settings) {
    return this._invoke('update_settings', { settings });
  }

  selectDirectory() {
    return this._invoke('select_directory');
  }

  exportReport(format = 'json') {
    return this._invoke('export_report', { format });
  }
}
