import { useEffect, useRef } from 'react';
import { startLauncher, subscribeBackendEvents } from './backendEvents';
import { useLauncherStore } from '../store/useLauncherStore';
import { t } from '../texts';
import AccountModal from '../features/account/AccountModal';
import ConsoleOverlay from '../components/console/ConsoleOverlay';
import ContentView from '../features/packs/ContentView';
import LauncherUpdateDialog from '../features/launcherUpdate/LauncherUpdateDialog';
import RenderBoundary from '../components/RenderBoundary';
import SettingsModal from '../features/settings/SettingsModal';
import SkinCustomizer from '../features/skin/SkinCustomizer';
import Sidebar from '../components/Sidebar';
import TitleBar from '../components/TitleBar';
import Button from '../components/Button';

const FRAME = 'flex h-screen w-screen flex-row overflow-hidden bg-quarn-dark';

function Frame() {
  const showSettings = useLauncherStore((s) => s.showSettings);
  const showAccount = useLauncherStore((s) => s.showAccount);
  const showConsoleOverlay = useLauncherStore((s) => s.showConsoleOverlay);
  const showCustomizeSkin = useLauncherStore((s) => s.showCustomizeSkin);
  return (
    <div className={FRAME}>
      {/* Under the console nothing moves: an animation behind its blurred shade would have the blur drawn anew every
          frame. */}
      <div className="contents" data-under-console={showConsoleOverlay || undefined}>
        <Sidebar />
        <div className="flex min-w-0 flex-1 flex-col">
          <TitleBar />
          <ContentView />
        </div>
      </div>
      {showSettings && <SettingsModal />}
      {showAccount && <AccountModal />}
      {showCustomizeSkin && <SkinCustomizer />}
      {showConsoleOverlay && <ConsoleOverlay />}
      <LauncherUpdateDialog />
    </div>
  );
}

// What is left when the content cannot be drawn: the title bar, so the frameless window can still be moved and
// closed, and a way to load the configuration again.
function BrokenFrame({ onReload }: { onReload: () => void }) {
  return (
    <div className={FRAME}>
      <div className="w-20 shrink-0 border-r border-quarn-border bg-quarn-surface" />
      <div className="flex min-w-0 flex-1 flex-col">
        <TitleBar />
        <div className="flex flex-1 flex-col items-center justify-center gap-4" data-testid="render-failure">
          <div className="text-sm text-quarn-text-muted">{t.failure.message}</div>
          <Button variant="primary" onClick={onReload} className="rounded-full px-5 py-2" data-testid="reload-config">
            {t.failure.reload}
          </Button>
        </div>
      </div>
    </div>
  );
}

function reloadAfterFailure(retry: () => void): void {
  const store = useLauncherStore.getState();
  // A dialog may be what failed: all of them close.
  store.setShowSettings(false);
  store.setShowAccount(false);
  store.setShowCustomizeSkin(false);
  store.setShowConsoleOverlay(false);
  retry();
  void store.fetchConfig();
}

export default function LauncherApp() {
  const config = useLauncherStore((s) => s.config);
  // Start-up runs once per page load, also when strict mode runs effects twice.
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    startLauncher();
  }, []);

  useEffect(() => subscribeBackendEvents(), []);

  return (
    <RenderBoundary resetKey={config} fallback={(retry) => <BrokenFrame onReload={() => reloadAfterFailure(retry)} />}>
      <Frame />
    </RenderBoundary>
  );
}
