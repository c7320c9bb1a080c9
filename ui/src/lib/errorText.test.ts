import { describe, expect, it } from 'vitest';
import { errorText } from './errorText';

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
