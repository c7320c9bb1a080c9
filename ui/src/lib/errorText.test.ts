import { describe, expect, it } from 'vitest';
import { errorText, packFailureText } from './errorText';

describe('errorText', () => {
  it.each([
    { why: 'a backend failure is its own text', failure: 'Ошибка сервера авторизации.', text: 'Ошибка сервера авторизации.' },
    { why: 'the page raises an Error', failure: new Error('Нечего сохранять'), text: 'Нечего сохранять' },
    // An error of another realm is no Error of this one, but its message is still the text.
    { why: 'a message-bearing object', failure: { name: 'Error', message: 'Command x not allowed by ACL' }, text: 'Command x not allowed by ACL' },
    { why: 'a message that is not text is not taken', failure: { message: 5 }, text: '[object Object]' },
    { why: 'nothing to read', failure: null, text: 'null' },
    { why: 'nothing at all', failure: undefined, text: 'undefined' },
  ])('$why', ({ failure, text }) => {
    expect(errorText(failure)).toBe(text);
  });
});

describe('packFailureText', () => {
  const FULL = 'На диске не хватает места — ';
  const HELD = 'Сборку сейчас изменяет другой запущенный лаунчер — ';
  it.each([
    { why: 'a full disk on Linux', failure: 'Failed to extract ZIP: No space left on device (os error 28)', prefix: FULL },
    { why: 'a full disk on Windows', failure: 'There is not enough space on the disk. (os error 112)', prefix: FULL },
    // Told by the code, so a system text the page never saw still reads as a full disk.
    { why: 'a full handle on a Russian Windows', failure: 'Failed to extract ZIP: Диск полностью заполнен. (os error 39)', prefix: FULL },
    { why: 'a full disk raised as an Error', failure: new Error('No space left on device (os error 28)'), prefix: FULL },
    { why: 'another launcher holds the pack', failure: 'Another launcher is changing this pack', prefix: HELD },
    { why: 'another launcher holds it at the extraction', failure: 'Failed to extract ZIP: Another launcher is changing this pack', prefix: HELD },
    { why: 'another code is no full disk', failure: 'Failed to start Java: No such file or directory (os error 2)', prefix: '' },
    { why: 'a longer code ending in the same digits', failure: 'Something failed (os error 128)', prefix: '' },
    { why: 'the English words without the code', failure: 'No space left on device', prefix: '' },
    { why: 'a page text', failure: new Error('Не удалось скачать и распаковать сборку после повторных попыток'), prefix: '' },
  ])('$why', ({ failure, prefix }) => {
    expect(packFailureText(failure)).toBe(prefix + errorText(failure));
  });
});
