// The 3-D player model, behind the few operations the customizer needs.
import { SkinViewer } from 'skinview3d';
import type { ViewerModel } from './skinRules';

export interface PlayerViewer {
  loadSkin(address: string, model: ViewerModel): Promise<void>;
  loadCape(address: string): Promise<void>;
  removeCape(): void;
  dispose(): void;
}

const VIEWER_WIDTH = 280;
const VIEWER_HEIGHT = 360;
// A full turn about every 4.2 s.
const ROTATION_SPEED = 1.5;

function loadImage(address: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    // Texture addresses live on the skin server; without this the canvas cannot use them.
    image.crossOrigin = 'anonymous';
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(`image did not load: ${address.slice(0, 64)}`));
    image.src = address;
  });
}

// Draws on a canvas of its own inside the given box; dispose removes the canvas and frees its WebGL context.
// The caller loads the first skin and cape through the instance, always with the model: the viewer's own
// start-up load would guess the model from the image and could land after ours. Of several loads of one kind in
// flight only the latest reaches the model, so a slow old image never replaces a newer one.
export function createPlayerViewer(box: HTMLElement): PlayerViewer {
  const canvas = document.createElement('canvas');
  canvas.dataset.testid = 'skin-canvas';
  canvas.style.display = 'block';
  box.appendChild(canvas);
  const viewer = new SkinViewer({ canvas, width: VIEWER_WIDTH, height: VIEWER_HEIGHT });
  viewer.autoRotate = true;
  viewer.autoRotateSpeed = ROTATION_SPEED;
  let skinRequest = 0;
  let capeRequest = 0;
  return {
    loadSkin: async (address, model) => {
      const mine = ++skinRequest;
      const image = await loadImage(address);
      if (mine === skinRequest && !viewer.disposed) viewer.loadSkin(image, { model });
    },
    loadCape: async (address) => {
      const mine = ++capeRequest;
      const image = await loadImage(address);
      if (mine === capeRequest && !viewer.disposed) viewer.loadCape(image);
    },
    removeCape: () => {
      capeRequest += 1;
      viewer.resetCape();
    },
    dispose: () => {
      viewer.dispose();
      viewer.renderer.forceContextLoss();
      canvas.remove();
    },
  };
}
