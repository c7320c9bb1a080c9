// The page's one rule for turning a failure into text. A backend failure is its plain text, shown unchanged; a
// failure raised by the page or the bridge carries a message, also when it comes from another realm (a frame,
// the web view's own message channel) and so is no Error of this one.
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string')
    return (failure as { message: string }).message;
  return String(failure);
}

// The backend's sign that the server refused the credentials of the call (the bridge marks such a failure
// `refused`), as opposed to failing to give a verdict on them.
export function isRefusal(failure: unknown): boolean {
  return typeof failure === 'object' && failure !== null && (failure as { refused?: unknown }).refused === true;
}
