import { describe, expect, it } from 'vitest';
import { keepLastMeasurement } from './lastMeasurement';

const step = (name: string, status = 'active') => ({ name, status });
const sample = { bytes: 4_000_000, total: 48_000_000, percent: 8, speed: 4_194_304, eta: 11, steps: [step('Загрузка сборки')] };
const between = { bytes: 4_100_000, total: 48_000_000, percent: 9, speed: null, eta: null, steps: [step('Загрузка сборки')] };

type Progress = { speed?: number | null; eta?: number | null; steps?: Array<{ name: string; status: string }> } & Record<string, unknown>;

describe('the last measured speed and time left', () => {
  it.each<{ why: string; previous: Progress | undefined; next: Progress; kept: { speed: unknown; eta: unknown } }>([
    { why: 'an event between samples keeps them', previous: sample, next: between, kept: { speed: 4_194_304, eta: 11 } },
    { why: 'a new measurement replaces them', previous: sample, next: { ...between, speed: 2_097_152, eta: 21 }, kept: { speed: 2_097_152, eta: 21 } },
    { why: 'a first event has nothing to keep', previous: undefined, next: between, kept: { speed: null, eta: null } },
    { why: 'nothing measured yet keeps nothing', previous: between, next: between, kept: { speed: null, eta: null } },
    {
      why: 'the next launch step starts without them',
      previous: { message: 'Загрузка Java', percent: 40, speed: 1000, eta: 3, steps: [step('Загрузка Java')] },
      next: { message: 'Манифест', percent: 50, steps: [step('Загрузка Java', 'done'), step('Манифест')] },
      kept: { speed: undefined, eta: undefined },
    },
    {
      why: 'the same launch step keeps them while its message counts on',
      previous: { message: 'Ассеты 10/40', percent: 80, speed: 1000, eta: 3, steps: [step('Загрузка Java', 'done'), step('Ассеты')] },
      next: { message: 'Ассеты 11/40', percent: 81, steps: [step('Загрузка Java', 'done'), step('Ассеты')] },
      kept: { speed: 1000, eta: 3 },
    },
    {
      why: 'a progress without an active step is the end of the step',
      previous: { message: 'Ассеты', percent: 99, speed: 1000, eta: 0, steps: [step('Ассеты')] },
      next: { message: 'Запуск', percent: 100, steps: [step('Ассеты', 'done')] },
      kept: { speed: undefined, eta: undefined },
    },
  ])('$why', ({ previous, next, kept }) => {
    const shown = keepLastMeasurement(previous, next);
    expect({ speed: shown.speed, eta: shown.eta }).toEqual(kept);
    // Everything else is the new event's.
    expect({ ...shown, speed: undefined, eta: undefined }).toEqual({ ...next, speed: undefined, eta: undefined });
  });
});
