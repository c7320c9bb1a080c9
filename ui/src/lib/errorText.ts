import { t } from '../texts';

// The page's one rule for turning a failure into text. A backend failure is its plain text, shown unchanged; a
// failure raised by the page or the bridge carries a message, also when it comes from another realm (a frame,
// the web view's own message channel) and so is no Error of this one.
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string')
    return (failure as { message: string }).message;
  return String(failure);
}

// Failures a player must understand whatever language the system speaks, told by how the backend's text ends: a
// full disk by its error code (ENOSPC; ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL), which the backend appends to the
// system's own text, and another launcher's hold on the pack.
const EXPLAINED = [
  { endings: [' (os error 28)', ' (os error 112)', ' (os error 39)'], text: t.pack.diskFull },
  { endings: ['Another launcher is changing this pack'], text: t.pack.otherLauncher },
];

// The text a failed pack flow or launch shows: the backend's text, after a Russian one where it is known.
export function packFailureText(failure: unknown): string {
  const text = errorText(failure);
  const known = EXPLAINED.find(({ endings }) => endings.some((ending) => text.endsWith(ending)));
  return known ? `${known.text} — ${text}` : text;
}

// The backend's sign that the server refused the credentials of the call (the bridge marks such a failure
// `refused`), as opposed to failing to give a verdict on them.
export function isRefusal(failure: unknown): boolean {
  return typeof failure === 'object' && failure !== null && (failure as { refused?: unknown }).refused === true;
}
