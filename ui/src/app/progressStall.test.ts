import { describe, expect, it, vi } from 'vitest';
import { MB, downloadEvent as event, progressOf } from './progressFixture';
import { kStallMs } from './progressStall';

describe('a stall on the download card', () => {
  it.each([
    {
      why: 'repeated events without a new byte are a stall: their arrival alone does not count',
      after: [0, 0, 0, 0, 0, 0, 0],
    },
    { why: 'bytes that keep coming keep the last measurement', after: [1, 2, 3, 4, 5, 6, 7] },
    { why: 'a stall is over only with a new measurement, not with the first bytes', after: [0, 0, 0, 0, 0, 0, 0, 1, 2] },
  ])('$why', async ({ after }) => {
    const { emit, shown } = await progressOf('download-progress');
    emit(event(10 * MB, 4 * MB));
    // One event each half second: seven of them span 3.5 s.
    for (const more of after) {
      vi.advanceTimersByTime(500);
      emit(event(10 * MB + more * 1024));
    }
    vi.advanceTimersByTime(300);
    const stalledThrough = after.slice(0, 6).every((more) => more === 0);
    expect(shown().speed ?? undefined).toBe(stalledThrough ? undefined : 4 * MB);
    expect(shown().eta == null).toBe(stalledThrough);
    // The percent stays whatever the speed does.
    expect(shown().percent).toBe(10);
    emit(event(12 * MB, 2 * MB));
    vi.advanceTimersByTime(300);
    expect(shown()).toMatchObject({ bytes: 12 * MB, speed: 2 * MB });
  });

  it('a stall takes the speed away within its time and draws the pack once for it', async () => {
    const { emit, stored, shown } = await progressOf('download-progress');
    emit(event(10 * MB, 4 * MB));
    vi.advanceTimersByTime(kStallMs - 1);
    expect(shown().speed).toBe(4 * MB);
    vi.advanceTimersByTime(1);
    expect(shown()).toMatchObject({ bytes: 10 * MB, percent: 10 });
    expect(shown().speed ?? null).toBeNull();
    vi.advanceTimersByTime(10 * kStallMs);
    expect(stored).toHaveLength(2);
  });
});

// The backend measures a launch's speed whenever bytes came in a sample, and sends its last event again while bytes
// come between reports (every half second); events of work that brings no byte (files already in the cache) carry no
// speed.
describe('a stall on the launch card', () => {
  const assets = (done: number, speed?: number) => ({
    message: `Ассеты: ${done}/400`,
    percent: 75 + Math.floor(done / 20),
    steps: [{ name: 'Ассеты', status: 'active', percent: Math.floor(done / 4) }],
    ...(speed === undefined ? {} : { speed, eta: 30 }),
  });
  const line = 128 * 1024;

  it('keeps the speed while bytes come between reports of ten assets, whatever the gaps between reports', async () => {
    const { emit, shown } = await progressOf('launch-progress');
    // Ten assets every 5 s; the half-second repeats in between carry the measured speed.
    for (let t = 0; t <= 12000; t += 500) {
      emit(assets(10 * Math.floor(t / 5000), line));
      vi.advanceTimersByTime(500);
      expect(shown().speed, `at ${t} ms`).toBe(line);
    }
  });

  it('lets the speed go 3 s after the last byte, though events without bytes keep coming', async () => {
    const { emit, shown } = await progressOf('launch-progress');
    emit(assets(100, line));
    // Cached assets, checked one after another: events five times a second, no byte among them.
    for (let t = 200; t < kStallMs; t += 200) {
      vi.advanceTimersByTime(200);
      emit(assets(100 + t / 200));
    }
    vi.advanceTimersByTime(200);
    expect(shown().speed).toBeUndefined();
    expect(shown().eta).toBeUndefined();
    expect(shown().percent).toBe(75 + Math.floor(114 / 20));
    // The next bytes bring their measurement back.
    emit(assets(120, line / 2));
    vi.advanceTimersByTime(300);
    expect(shown().speed).toBe(line / 2);
  });
});
