import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { resetLauncherStore } from '../store/useLauncherStore';

afterEach(() => {
  cleanup();
  resetLauncherStore();
  delete window.__QUARN_IPC__;
});
