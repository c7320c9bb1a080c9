// Resolves once the page has drawn a frame with what the store holds now, so a text set just before is on screen
// at least once. A hidden window draws no frames: a short timer stands in for the frame.
const kHiddenFallbackMs = 100;

export function nextPaint(): Promise<void> {
  return new Promise((done) => {
    let finished = false;
    const finish = () => {
      if (finished) return;
      finished = true;
      clearTimeout(fallback);
      done();
    };
    const fallback = setTimeout(finish, kHiddenFallbackMs);
    // The frame callback runs before that frame is drawn; the task after it runs once it has been.
    requestAnimationFrame(() => setTimeout(finish, 0));
  });
}
