import { useState } from 'react';
import { useLauncherStore } from '../../store/useLauncherStore';
import { t } from '../../texts';
import CloseButton from '../../components/CloseButton';
import Modal from '../../components/dialog/Modal';
import AccountCard from './AccountCard';
import Button from '../../components/Button';

const fieldClass =
  'w-full rounded-lg border border-quarn-border bg-quarn-dark px-3 py-2 text-sm text-quarn-text outline-none transition-colors duration-150 placeholder:text-quarn-placeholder focus:border-quarn-accent';

// Sign-in form or the signed-in account. The password lives only in this dialog's state and goes only to login.
export default function AccountModal() {
  const account = useLauncherStore((s) => s.account);
  const loggingIn = useLauncherStore((s) => s.loggingIn);
  const authError = useLauncherStore((s) => s.authError);
  const setShowAccount = useLauncherStore((s) => s.setShowAccount);
  const setShowCustomizeSkin = useLauncherStore((s) => s.setShowCustomizeSkin);
  const [login, setLogin] = useState('');
  const [password, setPassword] = useState('');

  // Nothing is trimmed: a text of blanks counts as filled.
  const enabled = !loggingIn && login !== '' && password !== '';

  const signIn = async () => {
    // The store is read too: a second Enter can land before the disabled button is drawn.
    if (!enabled || useLauncherStore.getState().loggingIn) return;
    await useLauncherStore.getState().login(login, password);
    // Successful or not, the secret leaves the form; text typed meanwhile goes with it.
    setPassword('');
  };

  const signOut = () => {
    void useLauncherStore.getState().logout();
    setLogin('');
    setPassword('');
  };

  return (
    <Modal level={50} shade="bg-quarn-shade-60" card="flex w-full max-w-sm flex-col gap-5 rounded-2xl p-6" testId="account-dialog">
      <div className="flex items-center justify-between">
        <div className="text-lg font-bold text-quarn-text">{t.account.title}</div>
        <CloseButton onClick={() => setShowAccount(false)} testId="account-close" />
      </div>
      <div className="rounded-xl border border-quarn-border bg-quarn-surface-light p-4">
        {account ? (
          <AccountCard account={account} onCustomize={() => setShowCustomizeSkin(true)} onSignOut={signOut} />
        ) : (
          <div className="flex flex-col gap-2.5" data-testid="sign-in-form">
            <input
              type="text"
              value={login}
              onChange={(e) => setLogin(e.target.value)}
              placeholder={t.account.login}
              autoComplete="off"
              className={fieldClass}
              data-autofocus
              data-testid="login-field"
            />
            <input
              type="password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') void signIn();
              }}
              placeholder={t.account.password}
              autoComplete="current-password"
              className={fieldClass}
              data-testid="password-field"
            />
            <Button
              variant="primary"
              disabled={!enabled}
              onClick={() => void signIn()}
              className="w-full rounded-lg px-4 py-2"
              data-testid="sign-in-button"
            >
              {loggingIn ? t.account.signingIn : t.account.signIn}
            </Button>
            {authError !== null && (
              <div className="whitespace-pre-line text-xs text-quarn-error" data-testid="auth-error">
                {authError}
              </div>
            )}
          </div>
        )}
      </div>
    </Modal>
  );
}
