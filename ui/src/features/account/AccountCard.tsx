import type { Account } from '../../store/useLauncherStore';
import { t } from '../../texts';

const actionClass = 'w-full rounded-lg border px-4 py-2 text-sm font-medium transition-colors duration-150';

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
          {account.name.charAt(0).toUpperCase()}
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
      <button
        type="button"
        onClick={onCustomize}
        className={`${actionClass} border-quarn-accent-40 bg-quarn-accent-15 text-quarn-accent hover:bg-quarn-accent-25`}
        data-testid="customize-skin"
      >
        {t.account.customizeSkin}
      </button>
      <button
        type="button"
        onClick={onSignOut}
        className={`${actionClass} border-quarn-error-30 bg-quarn-error-15 text-quarn-error hover:bg-quarn-error-25`}
        data-testid="sign-out"
      >
        {t.account.signOut}
      </button>
    </div>
  );
}
