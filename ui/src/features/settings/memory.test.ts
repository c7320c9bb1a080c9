import { describe, expect, it } from 'vitest';
import { moveMaxMemory, moveMinMemory } from './memory';

describe('settings sliders', () => {
  it.each([
    { why: 'minimum past the maximum takes it along', move: moveMinMemory, from: { minMemory: 1024, maxMemory: 2048 }, value: 3072, to: { minMemory: 3072, maxMemory: 3072 } },
    { why: 'maximum below the minimum takes it along', move: moveMaxMemory, from: { minMemory: 2048, maxMemory: 4096 }, value: 1024, to: { minMemory: 1024, maxMemory: 1024 } },
    { why: 'a move within range leaves the other', move: moveMinMemory, from: { minMemory: 1024, maxMemory: 4096 }, value: 2048, to: { minMemory: 2048, maxMemory: 4096 } },
  ])('$why', ({ move, from, value, to }) => {
    expect(move(from, value)).toEqual(to);
  });
});
