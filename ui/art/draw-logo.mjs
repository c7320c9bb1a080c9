// Draws the launcher logo: the project's name in green pixel letters with a grass texture and a dark outline.
// Run: node art/draw-logo.mjs > art/logo.svg && rsvg-convert -w 640 -h 640 art/logo.svg -o src/assets/icon.png
const glyphs = {
  Q: ['01110', '10001', '10001', '10001', '10101', '10010', '01101'],
  U: ['10001', '10001', '10001', '10001', '10001', '10001', '01110'],
  A: ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
  R: ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
  N: ['10001', '11001', '10101', '10011', '10001', '10001', '10001'],
  C: ['01111', '10000', '10000', '10000', '10000', '10000', '01111'],
  F: ['11111', '10000', '10000', '11110', '10000', '10000', '10000'],
  T: ['11111', '00100', '00100', '00100', '00100', '00100', '00100'],
};
const size = 640;
const cell = 18;
const outline = 5;
// A small deterministic hash keeps the speckles the same on every run.
const noise = (x, y) => ((x * 73856093) ^ (y * 19349663)) >>> 0;

function word(text, top) {
  const width = text.length * 6 - 1;
  const left = Math.round((size / cell - width) / 2) * cell;
  const cells = [];
  [...text].forEach((ch, i) => {
    glyphs[ch].forEach((row, y) => {
      [...row].forEach((bit, x) => {
        if (bit === '1') cells.push([left + (i * 6 + x) * cell, top + y * cell, y]);
      });
    });
  });
  return cells;
}

const cells = [...word("QUARN", 172), ...word("CRAFT", 340)];
const parts = [];
for (const [x, y] of cells) {
  parts.push(`<rect x="${x - outline}" y="${y - outline}" width="${cell + 2 * outline}" height="${cell + 2 * outline}" fill="#1A2407"/>`);
}
for (const [x, y, row] of cells) {
  const base = row === 0 ? '#A3E635' : '#84CC16';
  parts.push(`<rect x="${x}" y="${y}" width="${cell}" height="${cell}" fill="${base}"/>`);
  const n = noise(x, y);
  const dx = (n % 3) * 6 + 2;
  const dy = ((n >> 3) % 3) * 6 + 2;
  parts.push(`<rect x="${x + dx}" y="${y + dy}" width="5" height="5" fill="${n & 64 ? '#65A30D' : '#BEF264'}"/>`);
  if (n & 128) parts.push(`<rect x="${x + ((dx + 9) % 15)}" y="${y + ((dy + 7) % 15)}" width="4" height="4" fill="#4D7C0F"/>`);
}
process.stdout.write(
  `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 ${size} ${size}" shape-rendering="crispEdges">\n${parts.join('\n')}\n</svg>\n`,
);
