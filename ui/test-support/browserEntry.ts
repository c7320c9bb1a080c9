// Bundled into the page under test: window.QuarnFake.installScenario(...) sets up the bridge.
import { createFakeBackend } from './fakeBackend';
import { installScenario } from './scenario';

export { createFakeBackend, installScenario };
