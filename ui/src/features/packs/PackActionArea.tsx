import { useState } from 'react';
import { launcherApi } from '../../api/launcherApi';
import type { PackRecord } from '../../api/types';
import { useBackupChoice } from './backupChoice';
import { retryNeedsChoice, retryPackAction, runPackAction } from './packActions';
import type { UpdateKind } from './packsSlice';
import { useLauncherStore, type PackState } from '../../store/useLauncherStore';
import { t } from '../../texts';
import { BoxDownIcon, ClipboardCheckIcon, FolderIcon, MenuIcon, RefreshIcon, TrashIcon, WarningIcon } from '../../components/icons';
import ProgressCard, { type ProgressCardProps } from '../../components/progress/ProgressCard';
import MainButton from './MainButton';
import { MenuBackdrop, MenuPanel, PackMenuEntry, UpdateMenuEntry } from './PackMenus';
import SelectiveBackupDialog from './SelectiveBackupDialog';
import { statusText } from './statusText';
import Button from '../../components/Button';

const NO_STATE: PackState = {};

// What the hover card shows, or null when nothing is in progress.
export function progressCardInputs(state: PackState): ProgressCardProps | null {
  if (state.status === 'downloading') {
    const p = state.progress;
    return { percent: p?.percent ?? 0, indeterminate: false, speed: p?.speed, eta: p?.eta, steps: p?.steps, message: t.pack.downloadMessage };
  }
  if (state.status === 'running' && state.launchProgress) {
    const p = state.launchProgress;
    return { percent: p.percent, indeterminate: p.indeterminate, speed: p.speed, eta: p.eta, steps: p.steps, message: p.message };
  }
  return null;
}

// Created anew for each selected pack (the content view keys it by pack id), so its menus belong to one pack.
export default function PackActionArea({ pack }: { pack: PackRecord }) {
  const state = useLauncherStore((s) => s.packStates[pack.id]) ?? NO_STATE;
  const signedIn = useLauncherStore((s) => s.account !== null);
  // Until the pack's state and the stored account are known its buttons would show a guess (СКАЧАТЬ, ВОЙТИ).
  const known = useLauncherStore((s) => s.settingsLoaded && (s.packStates[pack.id] !== undefined || !s.configLoading));
  const [packMenuOpen, setPackMenuOpen] = useState(false);
  const [updateMenuOpen, setUpdateMenuOpen] = useState(false);
  const [selectiveOpen, setSelectiveOpen] = useState(false);
  const choice = useBackupChoice(pack.id);

  const status = state.status ?? 'not_installed';
  const downloading = status === 'downloading';
  const updateOffered = status === 'installed' && state.updateAvailable === true;

  const openSelectiveBackup = () => {
    setUpdateMenuOpen(false);
    setSelectiveOpen(true);
    void choice.list();
  };

  const onMainButton = () => {
    setPackMenuOpen(false);
    if (status === 'not_installed') void runPackAction(pack, { kind: 'install' });
    else if (updateOffered) setUpdateMenuOpen(true);
    else if (status === 'installed') void runPackAction(pack, { kind: 'play' });
    else if (retryNeedsChoice(state)) openSelectiveBackup();
    else if (status === 'error') void retryPackAction(pack);
  };

  const runUpdate = (kind: UpdateKind) => {
    setUpdateMenuOpen(false);
    void runPackAction(pack, { kind: 'update', update: kind, checkedNames: kind === 'selective' ? [...choice.checked] : [] });
  };

  const card = progressCardInputs(state);

  return (
    <>
      <div className={`flex items-center gap-2 ${known ? '' : 'invisible'}`} data-testid="pack-actions">
        <div className="group relative" data-testid="main-button-group">
          {card && (
            <div
              className="pointer-events-none absolute bottom-[calc(100%+12px)] right-0 z-50 w-80 text-quarn-text opacity-0 transition-opacity duration-150 group-hover:pointer-events-auto group-hover:opacity-100"
              data-testid="progress-hover"
            >
              <ProgressCard {...card} />
            </div>
          )}
          <MainButton state={state} signedIn={signedIn} aboveMenuBackdrop={updateMenuOpen} onClick={onMainButton} />
          {updateMenuOpen && updateOffered && (
            <>
              <MenuBackdrop onClose={() => setUpdateMenuOpen(false)} />
              <MenuPanel width="w-80" gap="bottom-[calc(100%+12px)]" testId="update-menu">
                <div className="px-4 pb-1 pt-3 text-xs font-bold uppercase tracking-[0.05em] text-quarn-text-muted">
                  {t.pack.updateHeading}
                </div>
                <UpdateMenuEntry
                  icon={<TrashIcon size={16} className="text-quarn-text-muted" />}
                  title={t.pack.cleanTitle}
                  description={t.pack.cleanDescription}
                  onClick={() => runUpdate('clean')}
                />
                <UpdateMenuEntry
                  icon={<BoxDownIcon size={16} className="text-quarn-accent" />}
                  title={t.pack.autoTitle}
                  description={t.pack.autoDescription}
                  onClick={() => runUpdate('auto')}
                />
                <UpdateMenuEntry
                  icon={<ClipboardCheckIcon size={16} className="text-quarn-accent" />}
                  title={t.pack.selectiveTitle}
                  description={t.pack.selectiveDescription}
                  onClick={openSelectiveBackup}
                />
              </MenuPanel>
            </>
          )}
        </div>
        <div className="relative">
          <Button
            variant="solidIcon"
            title={t.pack.menu}
            onClick={() => {
              setUpdateMenuOpen(false);
              setPackMenuOpen(!packMenuOpen);
            }}
            className="h-12 w-12 rounded-full"
            data-testid="pack-menu-button"
          >
            <MenuIcon size={20} />
          </Button>
          {packMenuOpen && (
            <>
              <MenuBackdrop onClose={() => setPackMenuOpen(false)} />
              <MenuPanel width="w-60" gap="bottom-[calc(100%+8px)]" testId="pack-menu">
                <PackMenuEntry
                  icon={<RefreshIcon size={16} className="text-quarn-accent" />}
                  text={t.pack.reinstall}
                  textClass="text-quarn-text"
                  disabled={downloading}
                  onClick={() => {
                    setPackMenuOpen(false);
                    void runPackAction(pack, { kind: 'reinstall' });
                  }}
                />
                <PackMenuEntry
                  icon={<TrashIcon size={16} className="text-quarn-error" />}
                  text={t.pack.remove}
                  textClass="text-quarn-error"
                  disabled={downloading}
                  onClick={() => {
                    setPackMenuOpen(false);
                    void runPackAction(pack, { kind: 'delete' });
                  }}
                />
                <PackMenuEntry
                  icon={<FolderIcon size={16} className="text-quarn-text-muted" />}
                  text={t.pack.openFolder}
                  textClass="text-quarn-text"
                  onClick={() => {
                    setPackMenuOpen(false);
                    // Not awaited and its failure ignored: the menu is closed, nothing is left to show it in,
                    // and the pack's state does not depend on a file manager.
                    launcherApi.openInstanceFolder(pack.id).catch(() => {});
                  }}
                />
              </MenuPanel>
            </>
          )}
        </div>
      </div>
      {status === 'error' && state.error && (
        <div
          className="animate-scale-fade absolute -top-24 right-0 w-[420px] rounded-2xl border border-quarn-error-40 bg-quarn-error-10 p-4 text-left backdrop-blur-[4px]"
          data-testid="error-card"
        >
          <div className="mb-1.5 flex items-center gap-2">
            <WarningIcon size={16} className="text-quarn-error" />
            <span className="text-sm font-bold text-quarn-error">{t.pack.launchFailed}</span>
          </div>
          <div className="whitespace-pre-wrap text-xs leading-relaxed text-quarn-error-detail" data-testid="error-text">
            {state.error}
          </div>
        </div>
      )}
      <div
        className={`absolute -bottom-7 right-0 whitespace-nowrap text-xs text-quarn-text-muted ${known ? '' : 'invisible'}`}
        data-testid="status-text"
      >
        {statusText(pack, state)}
      </div>
      {selectiveOpen && (
        <SelectiveBackupDialog
          entries={choice.entries}
          checked={choice.checked}
          loading={choice.loading}
          error={choice.error}
          updateDisabled={downloading}
          onToggle={choice.toggle}
          onSelectAll={choice.selectAll}
          onCancel={() => setSelectiveOpen(false)}
          onUpdate={() => {
            setSelectiveOpen(false);
            runUpdate('selective');
          }}
        />
      )}
    </>
  );
}
