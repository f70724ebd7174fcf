// The look of a row of filter tabs (the Event Log's kinds, the changed files'
// kinds): the selected tab and the others.
export const TAB_SELECTED = 'px-3 py-1.5 text-sm rounded-md bg-ostrivan-bg-active text-ostrivan-text-primary font-medium';
export const TAB_OTHER = 'px-3 py-1.5 text-sm rounded-md text-ostrivan-text-secondary hover:text-ostrivan-text-primary';
