import type { ReactNode } from 'react';
import { appWindow } from '../api/launcherApi';
import { useLauncherStore } from '../store/useLauncherStore';
import { PRODUCT_NAME, t } from '../texts';
import AccountChip from './AccountChip';
import { CloseIcon, GearIcon, MaximizeIcon, MinimizeIcon } from './icons';
import Button from './Button';

const ignore = () => {};

function BarButton({
  title,
  onClick,
  danger = false,
  children,
}: {
  title: string;
  onClick: () => void;
  danger?: boolean;
  children: ReactNode;
}) {
  return (
    <Button variant={danger ? 'dangerIcon' : 'icon'} title={title} onClick={onClick} className="h-8 w-8 rounded-lg">
      {children}
    </Button>
  );
}

export default function TitleBar() {
  const config = useLauncherStore((s) => s.config);
  const setShowSettings = useLauncherStore((s) => s.setShowSettings);
  const name = config?.launcher_name || PRODUCT_NAME;
  const version = config?.launcher_version;
  return (
    <div
      className="drag-region flex h-14 shrink-0 items-center justify-between border-b border-quarn-border-50 px-6"
      // The shell's drag support: a primary press on the bar itself (not on its children) moves the window,
      // a double press toggles maximize.
      data-quarn-drag-region="true"
      data-testid="title-bar"
    >
      <div className="flex items-center gap-3">
        <span className="text-sm font-semibold text-quarn-text" data-testid="launcher-name">
          {name}
        </span>
        {version && (
          <span className="text-xs text-quarn-text-muted" data-testid="launcher-version">
            v{version}
          </span>
        )}
      </div>
      <div className="no-drag flex items-center gap-3">
        <AccountChip />
        <BarButton title={t.titleBar.settings} onClick={() => setShowSettings(true)}>
          <GearIcon size={20} />
        </BarButton>
        <div className="h-6 w-px bg-quarn-border" />
        <BarButton title={t.titleBar.minimize} onClick={() => appWindow.minimize().catch(ignore)}>
          <MinimizeIcon size={16} />
        </BarButton>
        <BarButton title={t.titleBar.maximize} onClick={() => appWindow.toggleMaximize().catch(ignore)}>
          <MaximizeIcon size={16} />
        </BarButton>
        <BarButton title={t.titleBar.close} onClick={() => appWindow.close().catch(ignore)} danger>
          <CloseIcon size={16} />
        </BarButton>
      </div>
    </div>
  );
}
