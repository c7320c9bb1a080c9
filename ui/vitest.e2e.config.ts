import { defineConfig } from 'vitest/config';

// Browser runs of the built page; one file at a time keeps Chromium instances few on a shared machine.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // The machine is shared: give the page time to catch up before a check counts as failed.
    expect: { poll: { timeout: 10_000, interval: 50 } },
  },
});
