import { initialOf } from '../../lib/initial';
import type { Account } from '../../store/useLauncherStore';
import { t } from '../../texts';
import Button from '../../components/Button';

const actionClass = 'w-full rounded-lg px-4 py-2';

// The signed-in account: its initial, name and id, and the two actions.
export default function AccountCard({
  account,
  onCustomize,
  onSignOut,
}: {
  account: Account;
  onCustomize: () => void;
  onSignOut: () => void;
}) {
  return (
    <div className="flex flex-col gap-3" data-testid="account-card">
      <div className="flex items-center gap-3">
        <div
          className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full border border-quarn-border bg-quarn-dark text-base font-bold text-quarn-accent"
          data-testid="account-initial"
        >
          {initialOf(account.name)}
        </div>
        <div className="flex min-w-0 flex-col">
          <div className="truncate text-sm font-semibold text-quarn-text" data-testid="account-name">
            {account.name}
          </div>
          <div className="min-h-4 truncate font-mono text-xs text-quarn-text-muted" data-testid="account-id">
            {account.id}
          </div>
        </div>
      </div>
      <Button variant="accentSoft" onClick={onCustomize} className={actionClass} data-testid="customize-skin">
        {t.account.customizeSkin}
      </Button>
      <Button variant="dangerSoft" onClick={onSignOut} className={actionClass} data-testid="sign-out">
        {t.account.signOut}
      </Button>
    </div>
  );
}
