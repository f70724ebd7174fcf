// The page's settings object and the native Settings record share no key names.
// These two functions translate the keys that have a counterpart; the page-only
// keys stay in the page, and the native keys the page never shows are carried
// over untouched from the last native object so a toggle cannot reset them.

const MAX_MINUTES = 4294967295;

export function nativeToPage(native) {
  const page = {};
  if (!native || typeof native !== 'object') return page;
  if (typeof native.auto_scan === 'boolean') page.autoScan = native.auto_scan;
  if (typeof native.scan_interval_minutes === 'number') page.scanInterval = native.scan_interval_minutes * 60;
  if (typeof native.notify_on_scan_complete === 'boolean') page.notificationsEnabled = native.notify_on_scan_complete;
  if (typeof native.notify_on_change === 'boolean') page.alertOnViolation = native.notify_on_change;
  return page;
}

export function pageToNative(page, baseNative = {}) {
  const native = { ...(baseNative && typeof baseNative === 'object' ? baseNative : {}) };
  if (!page || typeof page !== 'object') return native;
  if ('autoScan' in page) native.auto_scan = Boolean(page.autoScan);
  if (typeof page.scanInterval === 'number' && Number.isFinite(page.scanInterval)) {
    native.scan_interval_minutes = Math.min(MAX_MINUTES, Math.max(0, Math.round(page.scanInterval / 60)));
  }
  if ('notificationsEnabled' in page) native.notify_on_scan_complete = Boolean(page.notificationsEnabled);
  // Shown as on unless explicitly false, so it is sent the same way.
  if ('alertOnViolation' in page) native.notify_on_change = page.alertOnViolation !== false;
  return native;
}
