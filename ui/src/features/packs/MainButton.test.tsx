import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { PackRecord } from '../../api/types';
import type { PackState } from '../../store/useLauncherStore';
import { pack } from '../../test/fake';
import MainButton from './MainButton';
import { statusText } from './statusText';

const P = pack('valley', '1.2.0') as PackRecord;

describe('main button and status line', () => {
  it.each<{ state: PackState; signedIn?: boolean; label: string; line: string; disabled?: boolean }>([
    { state: {}, label: 'СКАЧАТЬ', line: 'Сборка не установлена' },
    { state: { status: 'downloading', progress: { bytes: 0, total: 0, percent: 0 } }, label: '0%', line: 'Загрузка...', disabled: true },
    { state: { status: 'downloading', progress: { percent: 37 } }, label: '37%', line: 'Загрузка...', disabled: true },
    { state: { status: 'installed', updateAvailable: true }, label: 'ОБНОВИТЬ', line: 'Доступно обновление до v1.2.0' },
    { state: { status: 'installed', updateAvailable: false }, signedIn: true, label: 'ИГРАТЬ', line: 'Запуск с Forge 1.20.1' },
    { state: { status: 'installed' }, signedIn: false, label: 'ВОЙТИ', line: 'Запуск с Forge 1.20.1' },
    { state: { status: 'running', launchProgress: { message: 'Подготовка...', indeterminate: true } }, label: 'ПОДГОТОВКА...', line: 'Подготовка...' },
    { state: { status: 'running', launchProgress: { message: 'Ассеты: 5/10', percent: 80 } }, label: '80%', line: 'Ассеты: 5/10' },
    { state: { status: 'running', launchProgress: { message: 'Загрузка ассетов...', percent: 75, indeterminate: true } }, label: 'ПОДГОТОВКА...', line: 'Загрузка ассетов...' },
    { state: { status: 'running' }, label: 'ИГРА ИДЕТ...', line: 'Minecraft запущен' },
    { state: { status: 'error', error: 'Instance not installed' }, label: 'ОШИБКА', line: 'Ошибка: Instance not installed' },
    { state: { status: 'error' }, label: 'ОШИБКА', line: 'Ошибка: при установке' },
  ])('$label / $line', ({ state, signedIn = true, label, line, disabled = false }) => {
    render(<MainButton state={state} signedIn={signedIn} onClick={() => {}} />);
    expect(screen.getByTestId('main-button')).toHaveTextContent(label);
    expect(screen.getByTestId('main-button').hasAttribute('disabled')).toBe(disabled);
    expect(statusText(P, state)).toBe(line);
  });
});
