// No file in the page's working folder grows past this: a write beyond it
// is refused as too large, as by a full disk, so that a run that would
// write without end stops with its report instead of taking the browser's
// memory. A map of 10^5 points per decade writes 36 MB.
export const MAX_FILE = 128 << 20;
