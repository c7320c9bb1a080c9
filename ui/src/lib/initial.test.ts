import { describe, expect, it } from 'vitest';
import { initialOf } from './initial';

describe('initial of a name', () => {
  it.each([
    { name: 'steve', initial: 'S' },
    { name: 'ёжик', initial: 'Ё' },
    // Outside the Basic Multilingual Plane: both halves of the pair, upper-cased as one letter.
    { name: '\u{10428}ork', initial: '\u{10400}' },
    { name: '\u{1F600}happy', initial: '\u{1F600}' },
    // A letter with a combining mark stays whole.
    { name: 'e\u0301mile', initial: 'E\u0301' },
    { name: '', initial: '' },
  ])('$name -> $initial', ({ name, initial }) => {
    expect(initialOf(name)).toBe(initial);
  });
});
