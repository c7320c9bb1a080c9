import { describe, expect, it } from 'vitest';
import { formatEta, formatSpeed } from './progressFormat';

describe('formatSpeed', () => {
  it.each([
    [undefined, null],
    [null, null],
    [0, null],
    [-5, null],
    [Number.NaN, null],
    [512, '512 Б/с'],
    [1023, '1023 Б/с'],
    [1024, '1 КБ/с'],
    [1536, '2 КБ/с'],
    [1048575, '1024 КБ/с'],
    [1048576, '1.0 МБ/с'],
    [1572864, '1.5 МБ/с'],
    [10 * 1048576 + 0.05 * 1048576, '10.1 МБ/с'],
  ])('%s gives %s', (speed, text) => {
    expect(formatSpeed(speed as number | null | undefined)).toBe(text);
  });
});

describe('formatEta', () => {
  it.each([
    [null, null],
    [undefined, null],
    [-1, null],
    [Number.POSITIVE_INFINITY, null],
    [0, '0 сек'],
    [59.4, '59 сек'],
    [59.5, '1 мин 0 сек'],
    [125, '2 мин 5 сек'],
    [3599.5, '1 ч 0 мин'],
    [90061, '25 ч 1 мин'],
  ])('%s gives %s', (eta, text) => {
    expect(formatEta(eta as number | null | undefined)).toBe(text);
  });
});
