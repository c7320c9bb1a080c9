import { t } from '../texts';
import { CloseIcon } from './icons';
import Button from './Button';

// The 32px close button of the dialogs' headers.
export default function CloseButton({ onClick, testId }: { onClick: () => void; testId?: string }) {
  return (
    <Button variant="icon" onClick={onClick} className="h-8 w-8 rounded-lg" aria-label={t.dialog.close} data-testid={testId}>
      <CloseIcon size={16} />
    </Button>
  );
}
