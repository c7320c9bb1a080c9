export const PNG_SIGNATURE: Buffer;
export function pngChunk(type: string, data: Buffer): Buffer;
export function encodePng(width: number, height: number, pixel: (x: number, y: number) => [number, number, number, number]): Buffer;
