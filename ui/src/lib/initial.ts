// The first character a reader sees in a name, in upper case: a whole character with its marks, never half of a
// character outside the Basic Multilingual Plane. Empty for an empty name.
const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

export function initialOf(name: string): string {
  for (const { segment } of graphemes.segment(name)) return segment.toUpperCase();
  return '';
}
