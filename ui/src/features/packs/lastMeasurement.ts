// Speed and time left come only with the progress event that closes a sample (about five a second); the events in
// between carry none. The last measured values stay with the pack until the next measurement or until its step
// ends, so the progress card does not blink them away between samples.
import type { ProgressStep } from '../../api/types';

interface Measured {
  speed?: number | null;
  eta?: number | null;
  steps?: ProgressStep[];
}

const activeStep = (progress: Measured) => progress.steps?.find((step) => step.status === 'active')?.name;
const measured = (progress: Measured) => progress.speed != null || progress.eta != null;

// `previous` is the progress the pack shows now (undefined when it shows none of this kind).
export function keepLastMeasurement<T extends Measured>(previous: Measured | undefined, next: T): T {
  if (measured(next) || !previous || !measured(previous)) return next;
  const step = activeStep(next);
  if (step === undefined || step !== activeStep(previous)) return next;
  return { ...next, speed: previous.speed, eta: previous.eta };
}
