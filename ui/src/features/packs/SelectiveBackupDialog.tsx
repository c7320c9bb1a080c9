import type { InstanceEntry } from '../../api/types';
import { t } from '../../texts';
import { DocumentIcon, FolderIcon } from '../../components/icons';
import Modal from '../../components/dialog/Modal';
import ProgressRing from '../../components/progress/ProgressRing';
import Button from '../../components/Button';

interface SelectiveBackupDialogProps {
  entries: InstanceEntry[];
  checked: string[];
  loading: boolean;
  error: string | null;
  updateDisabled: boolean;
  onToggle: (name: string) => void;
  onSelectAll: () => void;
  onCancel: () => void;
  onUpdate: () => void;
}

export default function SelectiveBackupDialog({
  entries,
  checked,
  loading,
  error,
  updateDisabled,
  onToggle,
  onSelectAll,
  onCancel,
  onUpdate,
}: SelectiveBackupDialogProps) {
  let body;
  if (loading) {
    body = (
      <div className="flex justify-center py-10 text-quarn-accent">
        <ProgressRing size={26} strokeWidth={3} indeterminate />
      </div>
    );
  } else if (error !== null) {
    body = (
      <div className="py-4 text-sm text-quarn-error" data-testid="selective-error">
        {error}
      </div>
    );
  } else {
    body = (
      <div className="max-h-64 overflow-y-auto rounded-xl border border-quarn-border" data-testid="selective-list">
        {entries.length === 0 ? (
          <div className="px-4 py-6 text-center text-sm text-quarn-text-muted">{t.pack.noEntries}</div>
        ) : (
          <div className="divide-y divide-quarn-border-50">
            {entries.map((entry) => (
              <label
                key={entry.name}
                className="flex cursor-pointer items-center gap-3 px-4 py-2.5 transition-colors duration-150 hover:bg-quarn-white-5"
              >
                <input
                  type="checkbox"
                  className="h-4 w-4 shrink-0"
                  checked={checked.includes(entry.name)}
                  onChange={() => onToggle(entry.name)}
                />
                {entry.is_dir ? (
                  <FolderIcon size={16} className="shrink-0 text-quarn-accent" />
                ) : (
                  <DocumentIcon size={16} className="shrink-0 text-quarn-text-muted" />
                )}
                <span className="truncate text-sm text-quarn-text">{entry.name}</span>
              </label>
            ))}
          </div>
        )}
      </div>
    );
  }
  return (
    <Modal level={60} shade="bg-quarn-shade-60" card="flex w-full max-w-md flex-col gap-4 rounded-2xl p-6" testId="selective-dialog">
      <div>
        <div className="text-lg font-bold text-quarn-text">{t.pack.selectiveTitle}</div>
        <div className="mt-1 text-xs text-quarn-text-muted">{t.pack.selectiveHint}</div>
      </div>
      {body}
      <div className="flex items-center justify-between pt-1">
        <button
          type="button"
          onClick={onSelectAll}
          className="text-xs text-quarn-text-muted transition-colors duration-150 hover:text-quarn-text"
        >
          {t.pack.selectAll}
        </button>
        <div className="flex items-center gap-2">
          <Button variant="quiet" onClick={onCancel} data-testid="selective-cancel" className="rounded-full px-4 py-2">
            {t.pack.cancel}
          </Button>
          <Button variant="primary" pressable onClick={onUpdate} disabled={updateDisabled} className="rounded-full px-5 py-2">
            {t.pack.updateButton}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
