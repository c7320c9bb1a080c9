// A failure raised by the page carries a message; a backend failure is its plain text, shown unchanged.
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string')
    return (failure as { message: string }).message;
  return String(failure);
}
