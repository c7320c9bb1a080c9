import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useLauncherStore } from '../../store/useLauncherStore';
import { installFake, settle } from '../../test/fake';
import AccountModal from './AccountModal';

const type = (id: string, value: string) => fireEvent.change(screen.getByTestId(id), { target: { value } });

function open() {
  const fake = installFake();
  fake.handle('save_settings', () => null);
  useLauncherStore.setState({ showAccount: true });
  const view = render(<AccountModal />);
  return { fake, view };
}

describe('account dialog', () => {
  it('a refused sign-in shows the server text, empties the password and keeps the login', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, view } = open();
    fake.handle('authenticate', () => fake.hold('auth'));
    expect(screen.getByTestId('sign-in')).toBeDisabled();
    type('login', 'steve');
    // Enter with an empty password does nothing.
    fireEvent.submit(screen.getByTestId('sign-in-form'));
    expect(fake.commands()).toEqual([]);
    type('password', '  ');
    fireEvent.submit(screen.getByTestId('sign-in-form'));
    expect(screen.getByTestId('sign-in')).toHaveTextContent('Вход...');
    expect(screen.getByTestId('sign-in')).toBeDisabled();
    fireEvent.submit(screen.getByTestId('sign-in-form'));
    await act(async () => {
      fake.refuse('auth', 'Неверный логин или пароль.\nПопробуйте снова.');
      await settle();
    });
    expect(fake.calls).toEqual([{ cmd: 'authenticate', args: { username: 'steve', password: '  ' } }]);
    expect(screen.getByTestId('auth-error').textContent).toBe('Неверный логин или пароль.\nПопробуйте снова.');
    expect(screen.getByTestId('login')).toHaveValue('steve');
    expect(screen.getByTestId('password')).toHaveValue('');
    expect(screen.getByTestId('sign-in')).toBeDisabled();

    // Closed and opened again: empty fields, the same error.
    fireEvent.click(screen.getByTestId('account-close'));
    expect(useLauncherStore.getState().showAccount).toBe(false);
    view.unmount();
    render(<AccountModal />);
    expect(screen.getByTestId('login')).toHaveValue('');
    expect(screen.getByTestId('auth-error')).toBeInTheDocument();
  });

  it('signs in, shows the account, opens the customizer and signs out back to an empty form', async () => {
    const { fake } = open();
    fake.handle('authenticate', () => ({ accessToken: 'a', clientToken: 'c', selectedProfile: { id: 'uuid-9', name: 'steve' } }));
    type('login', 'steve@example.test');
    type('password', 'secret');
    fireEvent.submit(screen.getByTestId('sign-in-form'));
    await act(() => settle());
    expect(screen.getByTestId('account-name')).toHaveTextContent('steve');
    expect(screen.getByTestId('account-id')).toHaveTextContent('uuid-9');
    expect(screen.getByTestId('account-view')).toHaveTextContent('S');
    fireEvent.click(screen.getByRole('button', { name: 'Настроить скин' }));
    expect(useLauncherStore.getState().showCustomizeSkin).toBe(true);
    fireEvent.click(screen.getByTestId('sign-out'));
    await act(() => settle());
    expect(useLauncherStore.getState().account).toBeNull();
    expect(screen.getByTestId('login')).toHaveValue('');
    expect(screen.getByTestId('password')).toHaveValue('');
    expect(JSON.stringify(fake.calls.filter((c) => c.cmd === 'save_settings'))).not.toContain('secret');
  });
});
