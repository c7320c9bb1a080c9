export interface MemoryPair {
  minMemory: number;
  maxMemory: number;
}

// Moving one slider past the other takes the other along, so the minimum never ends above the maximum.
export function moveMinMemory(pair: MemoryPair, value: number): MemoryPair {
  return { minMemory: value, maxMemory: value > pair.maxMemory ? value : pair.maxMemory };
}

export function moveMaxMemory(pair: MemoryPair, value: number): MemoryPair {
  return { maxMemory: value, minMemory: value < pair.minMemory ? value : pair.minMemory };
}
