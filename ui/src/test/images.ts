// jsdom decodes no images: a test file's text names the size it decodes to ("64x32"), and any other text does
// not decode.
export async function readImageSizeFromText(address: string): Promise<{ width: number; height: number }> {
  const text = atob(address.slice(address.indexOf(',') + 1));
  const size = /^(\d+)x(\d+)/.exec(text);
  if (!size) throw new Error('Не удалось прочитать картинку');
  return { width: Number(size[1]), height: Number(size[2]) };
}

export const png = (text: string, name = 'skin.png', type = 'image/png') => new File([text], name, { type });
export const bytesOf = (text: string) => [...new TextEncoder().encode(text)];
export const dataUrl = (text: string) => `data:image/png;base64,${btoa(text)}`;
