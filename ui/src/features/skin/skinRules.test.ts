import { describe, expect, it } from 'vitest';
import { isPngFile, modelFromServer, sizeProblem, skinUploadRequest } from './skinRules';

describe('PNG check', () => {
  it.each([
    { name: 'skin.png', type: 'image/png', png: true },
    { name: 'SKIN.PNG', type: '', png: true },
    { name: 'texture', type: 'image/png', png: true },
    { name: 'skin.png.jpg', type: 'image/jpeg', png: false },
    { name: 'skinpng', type: '', png: false },
    { name: 'skin.PNG ', type: 'image/PNG', png: false },
  ])('$name of type "$type": $png', ({ name, type, png }) => {
    expect(isPngFile({ name, type })).toBe(png);
  });
});

describe('size check', () => {
  const skin = 'Скин должен быть размером 64×64 или 64×32';
  const cape = 'Плащ должен быть размером 64×32';
  it.each([
    { kind: 'skin', width: 64, height: 64, problem: null },
    { kind: 'skin', width: 64, height: 32, problem: null },
    { kind: 'skin', width: 128, height: 128, problem: skin },
    { kind: 'skin', width: 32, height: 32, problem: skin },
    { kind: 'skin', width: 32, height: 64, problem: skin },
    { kind: 'cape', width: 64, height: 32, problem: null },
    { kind: 'cape', width: 64, height: 64, problem: cape },
    { kind: 'cape', width: 22, height: 17, problem: cape },
  ] as const)('$kind $width×$height', ({ kind, width, height, problem }) => {
    expect(sizeProblem(kind, { width, height })).toBe(problem);
  });
});

describe('models', () => {
  it.each([
    { skinModel: 'slim', current: 'classic', next: 'slim' },
    { skinModel: 'default', current: 'slim', next: 'classic' },
    { skinModel: null, current: 'slim', next: 'slim' },
    { skinModel: 'Slim', current: 'classic', next: 'classic' },
    { skinModel: 'classic', current: 'slim', next: 'slim' },
  ] as const)('the server says $skinModel while $current is shown', ({ skinModel, current, next }) => {
    expect(modelFromServer(skinModel, current)).toBe(next);
  });

  it('classic sends no model key, slim sends "slim"', () => {
    const account = { accessToken: 'at', id: 'uuid' };
    const classic = skinUploadRequest(account, 'classic', [1, 2]);
    expect(classic).toEqual({ accessToken: 'at', uuid: 'uuid', fileBytes: [1, 2] });
    expect('model' in classic).toBe(false);
    expect(skinUploadRequest(account, 'slim', [3])).toEqual({ accessToken: 'at', uuid: 'uuid', model: 'slim', fileBytes: [3] });
  });
});
