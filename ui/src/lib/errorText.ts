// The page's one rule for turning a failure into text. A backend failure is its plain text, shown unchanged; a
// failure raised by the page or the bridge carries a message, also when it comes from another realm (a frame,
// the web view's own message channel) and so is no Error of this one.
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string')
    return (failure as { message: string }).message;
  return String(failure);
}
