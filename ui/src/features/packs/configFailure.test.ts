import { describe, expect, it } from 'vitest';
import { configFailure } from './configFailure';

describe('configFailure', () => {
  it.each([
    {
      why: 'no answer at all: the connection is named, the fresh query goes',
      failure: 'error sending request for url (http://127.0.0.1:9/config.json?_t=1734400000000)',
      headline: 'Не удалось загрузить список сборок. Проверьте подключение к интернету и попробуйте снова.',
      detail: 'error sending request for url (http://127.0.0.1:9/config.json)',
    },
    {
      why: 'a server that answered an error status is not a lost connection',
      failure: 'HTTP 503 Service Unavailable http://cfg.test/config.json?_t=42',
      headline: 'Не удалось загрузить список сборок: сервер ответил ошибкой. Попробуйте снова позже.',
      detail: 'HTTP 503 Service Unavailable http://cfg.test/config.json',
    },
    {
      why: 'a code without a standard phrase is an error status too',
      failure: 'HTTP 599 <unknown status code> http://cfg.test/config.json?_t=42',
      headline: 'Не удалось загрузить список сборок: сервер ответил ошибкой. Попробуйте снова позже.',
      detail: 'HTTP 599 <unknown status code> http://cfg.test/config.json',
    },
    {
      why: 'a body that broke off or could not be read names neither',
      failure: 'error decoding response body',
      headline: 'Не удалось загрузить список сборок. Попробуйте снова.',
      detail: 'error decoding response body',
    },
    {
      why: 'a redirect refused is no lost connection either',
      failure: 'error following redirect for url (http://cfg.test/config.json?_t=7)',
      headline: 'Не удалось загрузить список сборок. Попробуйте снова.',
      detail: 'error following redirect for url (http://cfg.test/config.json)',
    },
  ])('$why', ({ failure, headline, detail }) => {
    expect(configFailure(failure)).toEqual({ headline, detail });
  });
});
