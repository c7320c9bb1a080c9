import { useState, type FormEvent } from 'react';
import { useLauncherStore } from '../../store/useLauncherStore';
import { t } from '../../texts';
import CloseButton from '../CloseButton';

const FIELD =
  'w-full rounded-lg border border-quarn-border bg-quarn-dark px-3 py-2 text-sm text-quarn-text outline-none focus:border-quarn-accent';
const WIDE_BUTTON = 'w-full rounded-lg border px-4 py-2 text-sm font-medium transition-colors duration-150';

export default function AccountModal() {
  const account = useLauncherStore((s) => s.account);
  const loggingIn = useLauncherStore((s) => s.loggingIn);
  const authError = useLauncherStore((s) => s.authError);
  const setShowAccount = useLauncherStore((s) => s.setShowAccount);
  const setShowCustomizeSkin = useLauncherStore((s) => s.setShowCustomizeSkin);
  const [login, setLogin] = useState('');
  // The password only ever goes to the store's login; it is never shown or kept beyond the field.
  const [password, setPassword] = useState('');

  const canSignIn = !loggingIn && login !== '' && password !== '';
  const signIn = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSignIn) return;
    await useLauncherStore.getState().login(login, password);
    setPassword('');
  };
  const signOut = () => {
    void useLauncherStore.getState().logout();
    setLogin('');
    setPassword('');
  };

  return (
    <div className="animate-fade-bg fixed inset-0 z-50 flex items-center justify-center bg-[#00000099] backdrop-blur-sm">
      <div className="glass animate-scale-fade flex w-full max-w-sm flex-col gap-5 rounded-2xl p-6" data-testid="account-dialog">
        <div className="flex items-center justify-between">
          <div className="text-lg font-bold text-quarn-text">{t.account.title}</div>
          <CloseButton onClick={() => setShowAccount(false)} testId="account-close" />
        </div>
        <div className="rounded-xl border border-quarn-border bg-quarn-surface-light p-4">
          {account ? (
            <div className="flex flex-col gap-3" data-testid="account-view">
              <div className="flex items-center gap-3">
                <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full border border-quarn-border bg-quarn-dark text-base font-bold text-quarn-accent">
                  {account.name.charAt(0).toUpperCase()}
                </span>
                <span className="flex min-w-0 flex-col">
                  <span className="truncate text-sm font-semibold text-quarn-text" data-testid="account-name">
                    {account.name}
                  </span>
                  <span className="min-h-4 truncate font-mono text-xs text-quarn-text-muted" data-testid="account-id">
                    {account.id}
                  </span>
                </span>
              </div>
              <button
                type="button"
                onClick={() => setShowCustomizeSkin(true)}
                className={`${WIDE_BUTTON} border-[#84CC1666] bg-[#84CC1626] text-quarn-accent hover:bg-[#84CC1640]`}
              >
                {t.account.customizeSkin}
              </button>
              <button
                type="button"
                onClick={signOut}
                className={`${WIDE_BUTTON} border-[#EF44444D] bg-[#EF444426] text-[#F87171] hover:bg-[#EF444440]`}
                data-testid="sign-out"
              >
                {t.account.signOut}
              </button>
            </div>
          ) : (
            <form className="flex flex-col gap-2.5" onSubmit={(e) => void signIn(e)} data-testid="sign-in-form">
              <input
                type="text"
                autoComplete="off"
                placeholder={t.account.login}
                value={login}
                onChange={(e) => setLogin(e.target.value)}
                className={FIELD}
                data-testid="login"
              />
              <input
                type="password"
                autoComplete="current-password"
                placeholder={t.account.password}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
                className={FIELD}
                data-testid="password"
              />
              <button
                type="submit"
                disabled={!canSignIn}
                className="w-full rounded-lg bg-quarn-accent px-4 py-2 text-sm font-bold text-quarn-dark transition-colors duration-150 hover:bg-quarn-accent-hover disabled:cursor-not-allowed disabled:opacity-50"
                data-testid="sign-in"
              >
                {loggingIn ? t.account.signingIn : t.account.signIn}
              </button>
              {authError && (
                <div className="whitespace-pre-wrap text-xs text-[#F87171]" data-testid="auth-error">
                  {authError}
                </div>
              )}
            </form>
          )}
        </div>
      </div>
    </div>
  );
}
