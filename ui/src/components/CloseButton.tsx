import { t } from '../texts';
import { CloseIcon } from './icons';

// The 32px close button of the dialogs' headers.
export default function CloseButton({ onClick, testId }: { onClick: () => void; testId?: string }) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-label={t.dialog.close}
      className="flex h-8 w-8 items-center justify-center rounded-lg border border-transparent text-quarn-text-muted transition-colors duration-150 hover:border-quarn-border hover:bg-quarn-surface-light hover:text-quarn-text"
      data-testid={testId}
    >
      <CloseIcon size={16} />
    </button>
  );
}
