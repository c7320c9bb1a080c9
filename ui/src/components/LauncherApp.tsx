import { useEffect, useRef } from 'react';
import { startLauncher, subscribeBackendEvents } from '../app/backendEvents';
import { useLauncherStore } from '../store/useLauncherStore';
import AccountModal from './account/AccountModal';
import ConsoleOverlay from './console/ConsoleOverlay';
import ContentView from './content/ContentView';
import LauncherUpdateDialog from './update/LauncherUpdateDialog';
import SettingsModal from './settings/SettingsModal';
import SkinCustomizer from './skin/SkinCustomizer';
import Sidebar from './Sidebar';
import TitleBar from './TitleBar';

export default function LauncherApp() {
  const showSettings = useLauncherStore((s) => s.showSettings);
  const showAccount = useLauncherStore((s) => s.showAccount);
  const showConsoleOverlay = useLauncherStore((s) => s.showConsoleOverlay);
  const showCustomizeSkin = useLauncherStore((s) => s.showCustomizeSkin);
  // Start-up runs once per page load, also when strict mode runs effects twice.
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    startLauncher();
  }, []);

  useEffect(() => subscribeBackendEvents(), []);

  return (
    <div className="flex h-screen w-screen flex-row overflow-hidden bg-quarn-dark">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <TitleBar />
        <ContentView />
      </div>
      {showSettings && <SettingsModal />}
      {showAccount && <AccountModal />}
      {showCustomizeSkin && <SkinCustomizer />}
      {showConsoleOverlay && <ConsoleOverlay />}
      <LauncherUpdateDialog />
    </div>
  );
}
