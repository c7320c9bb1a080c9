// Draws the built-in player skin (64 x 64, classic arms) as an indexed-colour PNG and prints the page module.
// Run: node art/draw-default-skin.mjs > src/features/skin/defaultSkin.ts
import { deflateSync } from 'node:zlib';
import { PNG_SIGNATURE, pngChunk } from './png.mjs';

const shades = {
  hair: ['#3B2412', '#4A2E17', '#2F1C0E'],
  face: ['#C99A6E', '#BF8F63', '#D2A57A'],
  mouth: ['#8E5E3C'],
  eyeWhite: ['#F4F4F4'],
  eye: ['#6A3FC0'],
  shirt: ['#14A3A0', '#0F8F8C', '#1AB3AF'],
  trousers: ['#4B4BB8', '#3F3FA3', '#5656C4'],
  shoes: ['#7A7A80', '#6A6A70'],
};

// Entry 0 is the transparent one; the shades follow in a fixed order.
const palette = [[0, 0, 0]];
const index = {};
for (const [name, list] of Object.entries(shades)) {
  index[name] = list.map((hex) => {
    palette.push([1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)));
    return palette.length - 1;
  });
}

const pixels = new Uint8Array(64 * 64);
// A small deterministic hash picks the shade, so every run draws the same skin.
const pick = (name, x, y) => index[name][(((x * 73856093) ^ (y * 19349663)) >>> 0) % index[name].length];
function fill(x0, y0, w, h, paint) {
  for (let y = 0; y < h; y += 1)
    for (let x = 0; x < w; x += 1) {
      const name = typeof paint === 'string' ? paint : paint(x, y);
      if (name) pixels[(y0 + y) * 64 + x0 + x] = pick(name, x0 + x, y0 + y);
    }
}

// A box of width w, height h and depth d whose unfolded faces start at (u, v).
function box(u, v, w, h, d, faces) {
  fill(u + d, v, w, d, faces.top);
  fill(u + d + w, v, w, d, faces.bottom);
  fill(u, v + d, d, h, faces.right);
  fill(u + d, v + d, w, h, faces.front);
  fill(u + d + w, v + d, d, h, faces.left);
  fill(u + 2 * d + w, v + d, w, h, faces.back);
}

const eyes = { 1: 'eyeWhite', 2: 'eye', 5: 'eye', 6: 'eyeWhite' };
box(0, 0, 8, 8, 8, {
  top: 'hair',
  bottom: 'face',
  front: (x, y) => (y < 2 || (y === 2 && (x === 0 || x === 7)) ? 'hair' : y === 4 && eyes[x] ? eyes[x] : y === 6 && (x === 3 || x === 4) ? 'mouth' : 'face'),
  right: (x, y) => (y < 2 || x < 2 ? 'hair' : 'face'),
  left: (x, y) => (y < 2 || x > 5 ? 'hair' : 'face'),
  back: (x, y) => (y < 7 ? 'hair' : 'face'),
});

const torso = (x, y) => (y < 10 ? 'shirt' : 'trousers');
box(16, 16, 8, 12, 4, { top: 'shirt', bottom: 'trousers', right: torso, front: torso, left: torso, back: torso });

const leg = (x, y) => (y < 10 ? 'trousers' : 'shoes');
const legFaces = { top: 'trousers', bottom: 'shoes', right: leg, front: leg, left: leg, back: leg };
box(0, 16, 4, 12, 4, legFaces);
box(16, 48, 4, 12, 4, legFaces);

// Short sleeves over bare forearms.
const arm = (x, y) => (y < 4 ? 'shirt' : 'face');
const armFaces = { top: 'shirt', bottom: 'face', right: arm, front: arm, left: arm, back: arm };
box(40, 16, 4, 12, 4, armFaces);
box(32, 48, 4, 12, 4, armFaces);

// The outer layer is empty but for the cuff of the right sleeve.
fill(40, 36 + 3, 16, 1, 'shirt');

const ihdr = Buffer.alloc(13);
ihdr.writeUInt32BE(64, 0);
ihdr.writeUInt32BE(64, 4);
ihdr.set([8, 3, 0, 0, 0], 8);
const rows = Buffer.alloc(64 * 65);
for (let y = 0; y < 64; y += 1) rows.set(pixels.subarray(y * 64, y * 64 + 64), y * 65 + 1);
const png = Buffer.concat([
  PNG_SIGNATURE,
  pngChunk('IHDR', ihdr),
  pngChunk('PLTE', Buffer.from(palette.flat())),
  pngChunk('tRNS', Buffer.from([0])),
  pngChunk('IDAT', deflateSync(rows, { level: 9 })),
  pngChunk('IEND', Buffer.alloc(0)),
]);

process.stdout.write(
  `// The player skin shown while the account has none: 64 x 64, classic arms. Drawn by art/draw-default-skin.mjs.\n` +
    `export const defaultSkin =\n  'data:image/png;base64,${png.toString('base64')}';\n`,
);
