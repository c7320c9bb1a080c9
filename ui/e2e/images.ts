// The texture files the browser runs choose, and the colour tests that find them again in the 3-D preview.
import type { Page } from 'playwright-core';
import { countPixels, solid } from './png';

export const samples = {
  magentaSkin: { name: 'magenta.png', mimeType: 'image/png', buffer: solid(64, 64, [230, 30, 220, 255]) },
  // The old 64 x 32 layout, in capitals and without a reported type.
  blueOldSkin: { name: 'BLUE-OLD.PNG', mimeType: '', buffer: solid(64, 32, [30, 60, 235, 255]) },
  yellowCape: { name: 'cape.png', mimeType: 'image/png', buffer: solid(64, 32, [240, 220, 20, 255]) },
  smallSkin: { name: 'small.png', mimeType: 'image/png', buffer: solid(32, 32, [230, 30, 220, 255]) },
  notPng: { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('not an image') },
  // A real image of an accepted size that is no PNG: the page sends it, the server decides.
  bmpAsPng: { name: 'skin.png', mimeType: 'image/png', buffer: bmp(64, 64, [230, 30, 220]) },
};

// The PNG signature, as the fake skin server checks it.
export const isPngBytes = (bytes: number[]) =>
  [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a].every((b, i) => bytes[i] === b);

function bmp(width: number, height: number, [r, g, b]: [number, number, number]): Buffer {
  const row = width * 3;
  const file = Buffer.alloc(54 + row * height);
  file.write('BM', 0, 'ascii');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(24, 28);
  for (let p = 0; p < width * height; p += 1) file.set([b, g, r], 54 + p * 3);
  return file;
}

// Colour families as the lit model shows them: shading darkens, so the tests compare channels, not values.
export const looks = {
  teal: (r: number, g: number, b: number) => g > 90 && b > 90 && r < 70,
  magenta: (r: number, g: number, b: number) => r > 110 && b > 100 && g < 60,
  blue: (r: number, g: number, b: number) => b > 110 && r < 60 && g < 80,
  yellow: (r: number, g: number, b: number) => r > 120 && g > 110 && b < 50,
};

// Waits, within a bound, until the preview shows enough pixels of a colour; answers the last count.
export async function waitForColour(page: Page, test: (r: number, g: number, b: number) => boolean, atLeast = 200, ms = 8000) {
  const viewer = page.getByTestId('skin-viewer');
  const until = Date.now() + ms;
  let count = 0;
  while (Date.now() < until) {
    count = countPixels(await viewer.screenshot(), test);
    if (count >= atLeast) break;
    await page.waitForTimeout(150);
  }
  return count;
}

