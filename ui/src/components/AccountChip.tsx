import { initialOf } from '../lib/initial';
import { useLauncherStore } from '../store/useLauncherStore';
import { t } from '../texts';

// Opens the account dialog; shows the signed-in name, or an invitation to sign in.
export default function AccountChip() {
  const account = useLauncherStore((s) => s.account);
  const setShowAccount = useLauncherStore((s) => s.setShowAccount);
  // Until the stored settings are read nobody is known to be signed in or out: the chip keeps its place unseen.
  const known = useLauncherStore((s) => s.settingsLoaded);
  const name = account?.name ?? '';
  const letter = initialOf(name) || '?';
  const look = account
    ? 'border-quarn-border bg-quarn-surface-light hover:border-quarn-text-muted hover:bg-quarn-border'
    : 'border-quarn-accent-40 bg-quarn-accent-15 text-quarn-accent hover:bg-quarn-accent-25';
  return (
    <div
      role="button"
      tabIndex={0}
      title={account ? t.titleBar.account : t.titleBar.signIn}
      onClick={() => setShowAccount(true)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          setShowAccount(true);
        }
      }}
      className={`flex cursor-pointer items-center gap-2 rounded-lg border px-3 py-1.5 transition-colors duration-150 ${look} ${known ? '' : 'invisible'}`}
      data-testid="account-chip"
    >
      <span
        className={`flex h-7 w-7 items-center justify-center rounded-full border bg-quarn-surface text-xs font-bold text-quarn-accent ${
          account ? 'border-quarn-border' : 'border-quarn-accent-40'
        }`}
        data-testid="account-letter"
      >
        {letter}
      </span>
      <span className={`text-sm ${account ? 'text-quarn-text' : 'text-quarn-accent'}`} data-testid="account-label">
        {name || t.titleBar.signInLabel}
      </span>
    </div>
  );
}
