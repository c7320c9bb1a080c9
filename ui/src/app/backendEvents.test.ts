import { describe, expect, it, onTestFinished, vi } from 'vitest';
import { installFake, settle } from '../test/fake';
import { useLauncherStore } from '../store/useLauncherStore';
import { coalesceMinecraftOutput, subscribeBackendEvents } from './backendEvents';

const store = () => useLauncherStore.getState();
const numbered = (n: number, line: (i: number) => string) => Array.from({ length: n }, (_, i) => line(i));
const EVENTS = ['download-progress', 'launch-progress', 'minecraft-output', 'minecraft-started', 'minecraft-exit'];

async function subscribed() {
  const fake = installFake();
  const stop = subscribeBackendEvents();
  await settle();
  return { fake, stop };
}

describe('backend events', () => {
  it.each([
    { code: 0, state: { status: 'installed' } },
    { code: 1, state: { status: 'error', error: 'Minecraft exit code 1' } },
    { code: -1, state: { status: 'error', error: 'Minecraft exit code -1' } },
  ])('exit code $code ends the running pack and clears its progress', async ({ code, state }) => {
    const { fake } = await subscribed();
    store().setRunningPackId('a');
    store().setPackState('a', { status: 'running', launchProgress: { message: 'x' }, updateAvailable: false });
    fake.emit('minecraft-exit', code);
    expect(store().runningPackId).toBeNull();
    expect(store().packStates.a).toEqual({ ...state, updateAvailable: false });
  });

  it('drops progress and exits that name no pack', async () => {
    const { fake } = await subscribed();
    store().setPackState('a', { status: 'installed' });
    fake.emit('download-progress', { bytes: 1, total: 2, percent: 50 });
    fake.emit('launch-progress', { message: 'm', percent: 3, steps: [] });
    fake.emit('minecraft-exit', 1);
    expect(store().packStates).toEqual({ a: { status: 'installed' } });
  });

  it('sends progress to the downloading and the running pack, not to the selected one', async () => {
    const { fake } = await subscribed();
    store().selectPack('shown');
    store().setDownloadingPackId('down');
    store().setRunningPackId('run');
    fake.emit('download-progress', { bytes: 1, total: 2, percent: 50, speed: null, eta: null, steps: [] });
    fake.emit('launch-progress', { message: 'Ассеты: 1/2', percent: 80, steps: [] });
    expect(store().packStates.down).toMatchObject({ status: 'downloading', progress: { percent: 50 } });
    expect(store().packStates.run).toMatchObject({ status: 'running', launchProgress: { percent: 80 } });
    expect(store().packStates.shown).toBeUndefined();
  });

  it.each([
    { showConsole: false, opens: false },
    { showConsole: true, opens: true },
  ])('game start opens the console only when the setting asks: $showConsole', async ({ showConsole, opens }) => {
    const { fake } = await subscribed();
    useLauncherStore.setState({ settings: { ...store().settings, showConsole } });
    fake.emit('minecraft-started', 4242);
    expect(store().showConsoleOverlay).toBe(opens);
  });

  it('writes output lines into the log', async () => {
    const { fake } = await subscribed();
    fake.emit('minecraft-output', 'one');
    fake.emit('minecraft-output', 'one');
    fake.emit('minecraft-output', 'two');
    await new Promise(requestAnimationFrame);
    expect(store().minecraftLogs).toEqual(['one', 'two']);
  });

  it('gathers bursts of output into one store update a frame, every line in order', async () => {
    const { fake, stop } = await subscribed();
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout'] });
    onTestFinished(() => {
      vi.useRealTimers();
    });
    const updates: string[][] = [];
    const unsubscribe = useLauncherStore.subscribe((s, old) => {
      if (s.minecraftLogs !== old.minecraftLogs) updates.push(s.minecraftLogs);
    });
    onTestFinished(unsubscribe);
    const lines = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => `line ${from + i}`);
    const burst = (batch: string[]) => batch.forEach((line) => fake.emit('minecraft-output', line));

    burst(['line 0', 'line 0', ...lines(1, 300)]);
    expect(updates).toEqual([]);
    vi.advanceTimersToNextFrame();
    expect(updates).toEqual([['line 0', ...lines(1, 300)]]);

    burst(lines(301, 450));
    burst(lines(451, 700));
    vi.advanceTimersToNextFrame();
    vi.advanceTimersToNextFrame();
    expect(updates).toHaveLength(2);
    expect(store().minecraftLogs).toEqual(lines(201, 700));

    // A hidden window draws no frames: the lines still arrive, and stopping hands over what is left.
    vi.spyOn(window, 'requestAnimationFrame').mockReturnValue(0);
    burst(['hidden']);
    vi.advanceTimersByTime(100);
    expect(store().minecraftLogs.at(-1)).toBe('hidden');
    burst(['last']);
    stop();
    expect(store().minecraftLogs.slice(-2)).toEqual(['hidden', 'last']);
    expect(updates).toHaveLength(4);
  });

  // What a frame gathers is kept as the store keeps it (its last lines, without consecutive repeats): the store must
  // end up as if every line had come on its own.
  it.each([
    { why: 'a flood of distinct lines', before: ['x'], lines: numbered(5000, (i) => `l${i}`) },
    { why: 'repeats that straddle the point where the oldest waiting lines go', before: [], lines: numbered(4000, (i) => `l${Math.floor(i / 3)}`) },
    { why: 'the first line kept equals the last line already shown', before: ['l500'], lines: numbered(1000, (i) => `l${i}`) },
    { why: 'a frame of fewer lines than the log holds', before: ['a', 'b'], lines: ['b', 'b', 'c', 'b'] },
  ])('a frame of many lines leaves the log as line-by-line delivery would: $why', ({ before, lines }) => {
    useLauncherStore.setState({ minecraftLogs: before });
    for (const line of lines) store().addMinecraftLog(line);
    const oneByOne = store().minecraftLogs;

    useLauncherStore.setState({ minecraftLogs: before });
    const output = coalesceMinecraftOutput();
    lines.forEach(output.add);
    output.flush();
    expect(store().minecraftLogs).toEqual(oneByOne);
  });

  it('subscribes once to each event and leaves nothing behind, also when stopped before registration', async () => {
    const { fake, stop } = await subscribed();
    expect(EVENTS.map((e) => fake.listenerCount(e))).toEqual([1, 1, 1, 1, 1]);
    stop();
    expect(EVENTS.map((e) => fake.listenerCount(e))).toEqual([0, 0, 0, 0, 0]);

    const early = subscribeBackendEvents();
    early();
    await settle();
    expect(EVENTS.map((e) => fake.listenerCount(e))).toEqual([0, 0, 0, 0, 0]);
  });
});
