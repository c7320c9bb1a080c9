import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { installFake, settle } from '../../test/fake';
import { useLauncherStore } from '../../store/useLauncherStore';
import AccountModal from './AccountModal';

// The dialog as the root mounts it: present only while the flag is set.
function Host() {
  const show = useLauncherStore((s) => s.showAccount);
  return show ? <AccountModal /> : null;
}

function open() {
  useLauncherStore.setState({ showAccount: true });
  render(<Host />);
  return {
    login: () => screen.getByTestId('login-field') as HTMLInputElement,
    password: () => screen.getByTestId('password-field') as HTMLInputElement,
    button: () => screen.getByTestId('sign-in-button') as HTMLButtonElement,
  };
}

const WRONG = 'Invalid credentials. Invalid username or password.';
const answer = { accessToken: 'at', clientToken: 'ct', selectedProfile: { id: '0f3c9a', name: 'herobrine' }, availableProfiles: [] };

describe('sign-in form', () => {
  it.each([
    { why: 'both empty', login: '', password: '', enabled: false },
    { why: 'no password', login: 'steve', password: '', enabled: false },
    { why: 'no login', login: '', password: 'pw', enabled: false },
    { why: 'blanks count as filled', login: ' ', password: '  ', enabled: true },
  ])('the button: $why', async ({ login, password, enabled }) => {
    installFake();
    const form = open();
    const user = userEvent.setup();
    if (login) await user.type(form.login(), login);
    if (password) await user.type(form.password(), password);
    expect(form.button().disabled).toBe(!enabled);
    expect(form.button()).toHaveTextContent('Войти');
  });

  it('a refused password shows the server text, empties the password, keeps the login, and disables the button', async () => {
    const fake = installFake();
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.handle('authenticate', () => fake.hold('auth'));
    const form = open();
    const user = userEvent.setup();
    await user.type(form.login(), 'steve');
    await user.type(form.password(), 'wrong{Enter}');
    expect(form.button()).toHaveTextContent('Вход...');
    expect(form.button().disabled).toBe(true);
    // The fields stay editable during the sign-in; what is typed now goes with the password.
    await user.type(form.password(), 'more');
    await act(async () => {
      fake.refuse('auth', `${WRONG}\nTry again.`);
      await settle();
    });
    expect(screen.getByTestId('auth-error').textContent).toBe(`${WRONG}\nTry again.`);
    expect(form.password().value).toBe('');
    expect(form.login().value).toBe('steve');
    expect(form.button().disabled).toBe(true);
    expect(form.button()).toHaveTextContent('Войти');
    expect(fake.calls).toEqual([{ cmd: 'authenticate', args: { username: 'steve', password: 'wrong' } }]);
    expect(JSON.stringify(consoleError.mock.calls)).not.toContain('wrong');
    expect(useLauncherStore.getState().account).toBeNull();
  });

  it('Enter does nothing without a login or while a sign-in runs', async () => {
    const fake = installFake();
    fake.handle('authenticate', () => fake.hold('auth'));
    const form = open();
    const user = userEvent.setup();
    await user.type(form.password(), 'pw{Enter}');
    expect(fake.calls).toEqual([]);
    await user.type(form.login(), 'steve');
    // Enter in the login field is not a sign-in either.
    await user.type(form.login(), '{Enter}');
    expect(fake.calls).toEqual([]);
    await user.type(form.password(), '{Enter}');
    fireEvent.keyDown(form.password(), { key: 'Enter' });
    await user.type(form.password(), '{Enter}');
    expect(fake.commands()).toEqual(['authenticate']);
  });

  it('closing after a failure and opening again shows empty fields and the same error', async () => {
    const fake = installFake();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.handle('authenticate', () => {
      throw WRONG;
    });
    const form = open();
    const user = userEvent.setup();
    await user.type(form.login(), 'steve');
    await user.type(form.password(), 'wrong');
    await user.click(form.button());
    await user.click(screen.getByTestId('account-close'));
    expect(screen.queryByTestId('account-dialog')).toBeNull();
    act(() => useLauncherStore.setState({ showAccount: true }));
    expect(form.login().value).toBe('');
    expect(form.password().value).toBe('');
    expect(screen.getByTestId('auth-error').textContent).toBe(WRONG);
  });
});

describe('signed in', () => {
  it('a successful sign-in turns the form into the account, the initial in upper case', async () => {
    const fake = installFake();
    fake.handle('authenticate', () => answer);
    fake.handle('save_settings', () => null);
    const form = open();
    const user = userEvent.setup();
    await user.type(form.login(), 'steve@example.test');
    await user.type(form.password(), 'secret');
    await user.click(form.button());
    expect(screen.queryByTestId('sign-in-form')).toBeNull();
    expect(screen.getByTestId('account-initial').textContent).toBe('H');
    expect(screen.getByTestId('account-name').textContent).toBe('herobrine');
    expect(screen.getByTestId('account-id').textContent).toBe('0f3c9a');
    // The password went to the sign-in and nowhere else.
    expect(JSON.stringify(fake.calls.filter((c) => c.cmd !== 'authenticate'))).not.toContain('secret');
    expect(useLauncherStore.getState().showAccount).toBe(true);
  });

  it('a sign-in goes on when the dialog is closed during it', async () => {
    const fake = installFake();
    fake.handle('authenticate', () => fake.hold('auth'));
    fake.handle('save_settings', () => null);
    const form = open();
    const user = userEvent.setup();
    await user.type(form.login(), 'steve');
    await user.type(form.password(), 'pw{Enter}');
    await user.click(screen.getByTestId('account-close'));
    await act(async () => {
      fake.release('auth', answer);
      await settle();
    });
    expect(useLauncherStore.getState().account?.name).toBe('herobrine');
    expect(fake.commands()).toEqual(['authenticate', 'save_settings']);
  });

  it('sign-out brings back the empty form; "Настроить скин" opens the customizer over this dialog', async () => {
    const fake = installFake();
    fake.handle('save_settings', () => null);
    useLauncherStore.setState({ account: { name: 'alex', id: '', accessToken: 'at', clientToken: 'ct' } });
    open();
    const user = userEvent.setup();
    expect(screen.getByTestId('account-id').textContent).toBe('');
    await user.click(screen.getByTestId('customize-skin'));
    expect(useLauncherStore.getState()).toMatchObject({ showCustomizeSkin: true, showAccount: true });
    await user.click(screen.getByTestId('sign-out'));
    expect(useLauncherStore.getState().account).toBeNull();
    expect((screen.getByTestId('login-field') as HTMLInputElement).value).toBe('');
    expect((screen.getByTestId('password-field') as HTMLInputElement).value).toBe('');
    await act(() => settle());
    expect(fake.calls).toEqual([{ cmd: 'save_settings', args: { settings: expect.objectContaining({ accessToken: '', accountName: '' }) } }]);
  });
});
