// Small PNG files made in the test, and a reader for the browser's screenshots, so a run can tell what the
// 3-D preview drew.
import { inflateSync } from 'node:zlib';
import { encodePng } from '../art/png.mjs';

type Rgba = [number, number, number, number];

export const solid = (width: number, height: number, colour: Rgba) => encodePng(width, height, () => colour);

// 8-bit RGB or RGBA without interlacing: what Chromium's screenshots are.
export function decodePng(file: Buffer): { width: number; height: number; rgba: Uint8Array } {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 4;
  const data: Buffer[] = [];
  while (at < file.length) {
    const length = file.readUInt32BE(at);
    const type = file.toString('ascii', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6)) throw new Error('unsupported PNG');
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = new Uint8Array(width * height * channels);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i += 1) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= channels ? out[y * stride + i - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? out[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
      out[y * stride + i] = (x + predicted) & 0xff;
    }
  }
  if (channels === 4) return { width, height, rgba: out };
  const rgba = new Uint8Array(width * height * 4);
  for (let p = 0; p < width * height; p += 1) rgba.set([out[p * 3], out[p * 3 + 1], out[p * 3 + 2], 255], p * 4);
  return { width, height, rgba };
}

// How many pixels of a screenshot pass a colour test.
export function countPixels(shot: Buffer, test: (r: number, g: number, b: number) => boolean): number {
  const { rgba } = decodePng(shot);
  let count = 0;
  for (let p = 0; p < rgba.length; p += 4) if (test(rgba[p], rgba[p + 1], rgba[p + 2])) count += 1;
  return count;
}
