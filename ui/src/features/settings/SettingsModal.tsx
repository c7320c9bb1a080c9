import { useState } from 'react';
import { useLauncherStore } from '../../store/useLauncherStore';
import { t } from '../../texts';
import CloseButton from '../../components/CloseButton';
import Modal from '../../components/dialog/Modal';
import { moveMaxMemory, moveMinMemory } from './memory';
import Button from '../../components/Button';

export default function SettingsModal() {
  const setShowSettings = useLauncherStore((s) => s.setShowSettings);
  // Copies taken once at opening; later store changes do not reach them.
  const [initial] = useState(() => useLauncherStore.getState().settings);
  const [memory, setMemory] = useState({ minMemory: initial.minMemory, maxMemory: initial.maxMemory });
  const [showConsole, setShowConsole] = useState(initial.showConsole);
  const [launchArgs, setLaunchArgs] = useState(initial.launchArgs);

  const close = () => setShowSettings(false);
  const save = () => {
    const { settings, saveSettings } = useLauncherStore.getState();
    void saveSettings({
      nickname: settings.nickname,
      minMemory: memory.minMemory,
      maxMemory: memory.maxMemory,
      showConsole,
      launchArgs,
    });
    close();
  };

  return (
    <Modal level={50} shade="bg-quarn-shade-60" card="flex w-full max-w-md flex-col gap-5 rounded-2xl p-6" testId="settings-dialog">
      <div className="flex items-center justify-between">
        <div className="text-lg font-bold text-quarn-text">{t.settings.title}</div>
        <CloseButton onClick={close} testId="settings-close" />
      </div>
      <div className="flex flex-col gap-4">
        <label className="flex flex-col gap-1.5 text-sm text-quarn-text-muted">
          <span data-testid="min-memory-label">{`${t.settings.minMemory}${memory.minMemory}MB`}</span>
          <input
            type="range"
            min={512}
            max={4096}
            step={256}
            value={memory.minMemory}
            onChange={(e) => setMemory((m) => moveMinMemory(m, Number(e.target.value)))}
            className="w-full"
            data-testid="min-memory"
          />
        </label>
        <label className="flex flex-col gap-1.5 text-sm text-quarn-text-muted">
          <span data-testid="max-memory-label">{`${t.settings.maxMemory}${memory.maxMemory}MB`}</span>
          <input
            type="range"
            min={1024}
            max={16384}
            step={256}
            value={memory.maxMemory}
            onChange={(e) => setMemory((m) => moveMaxMemory(m, Number(e.target.value)))}
            className="w-full"
            data-testid="max-memory"
          />
        </label>
        <div className="flex items-center justify-between text-sm text-quarn-text-muted">
          <span>{t.settings.showConsole}</span>
          <button
            type="button"
            role="switch"
            aria-checked={showConsole}
            onClick={() => setShowConsole(!showConsole)}
            className={`relative h-6 w-11 rounded-full transition-colors duration-150 ${
              showConsole ? 'bg-quarn-accent' : 'border border-quarn-border bg-quarn-surface-light'
            }`}
            data-testid="show-console"
          >
            <span
              className={`absolute top-1 h-4 w-4 rounded-full bg-quarn-dark transition-all duration-150 ${
                showConsole ? 'left-6' : 'left-1'
              }`}
            />
          </button>
        </div>
        <label className="flex flex-col gap-1.5 text-sm text-quarn-text-muted">
          <span>{t.settings.launchArgs}</span>
          <input
            type="text"
            value={launchArgs}
            placeholder={t.settings.launchArgsPlaceholder}
            onChange={(e) => setLaunchArgs(e.target.value)}
            className="w-full rounded-lg border border-quarn-border bg-quarn-surface-light px-3 py-2 font-mono text-sm text-quarn-text outline-none focus:border-quarn-accent"
            data-testid="launch-args"
          />
        </label>
      </div>
      <div className="flex gap-3 pt-1">
        <Button variant="secondary" onClick={close} className="flex-1 rounded-xl px-4 py-2.5">
          {t.settings.cancel}
        </Button>
        <Button
          variant="primary"
          onClick={save}
          className="flex-1 rounded-xl border border-quarn-accent px-4 py-2.5"
          data-testid="settings-save"
        >
          {t.settings.save}
        </Button>
      </div>
      <div className="pt-3 text-center text-xs text-quarn-text-muted">{t.settings.footer}</div>
    </Modal>
  );
}
