import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { installFake } from '../../test/fake';
import { useBackupChoice } from './backupChoice';

const entries = [
  { name: 'saves', is_dir: true },
  { name: 'screenshots', is_dir: true },
  { name: 'options.txt', is_dir: false },
];

describe('the selective backup choice', () => {
  it('lists the entries all checked; a name checked again goes last; "Выбрать все" restores the list order', async () => {
    const fake = installFake();
    fake.handle('list_instance_entries', () => entries);
    const { result } = renderHook(() => useBackupChoice('valley'));
    await act(() => result.current.list());
    expect(fake.calls).toEqual([{ cmd: 'list_instance_entries', args: { instanceId: 'valley' } }]);
    expect(result.current).toMatchObject({ loading: false, error: null, checked: ['saves', 'screenshots', 'options.txt'] });
    act(() => result.current.toggle('saves'));
    act(() => result.current.toggle('screenshots'));
    act(() => result.current.toggle('saves'));
    expect(result.current.checked).toEqual(['options.txt', 'saves']);
    act(() => result.current.selectAll());
    expect(result.current.checked).toEqual(['saves', 'screenshots', 'options.txt']);
  });

  it('a failed listing shows the backend text and checks nothing', async () => {
    const fake = installFake();
    fake.handle('list_instance_entries', () => {
      throw 'Instance not found: valley';
    });
    const { result } = renderHook(() => useBackupChoice('valley'));
    await act(() => result.current.list());
    expect(result.current).toMatchObject({ loading: false, error: 'Instance not found: valley', checked: [], entries: [] });
  });
});
