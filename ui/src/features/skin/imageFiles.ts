// Reading a chosen file in the web view: as a data address for the preview, as bytes for the upload.
import { t } from '../../texts';

function readWith<T>(start: (reader: FileReader) => void): Promise<T> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as T);
    reader.onerror = () => reject(reader.error);
    start(reader);
  });
}

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return readWith<string>((reader) => reader.readAsDataURL(file));
}

export function readImageSize(address: string): Promise<{ width: number; height: number }> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve({ width: image.naturalWidth, height: image.naturalHeight });
    image.onerror = () => reject(new Error(t.skin.unreadableImage));
    image.src = address;
  });
}

// The bytes in order, as the JSON array of numbers the upload commands take.
export async function readFileBytes(file: Blob): Promise<number[]> {
  const buffer = await readWith<ArrayBuffer>((reader) => reader.readAsArrayBuffer(file));
  return Array.from(new Uint8Array(buffer));
}
