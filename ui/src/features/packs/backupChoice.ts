// The selective backup's choice of files: the instance's entries, listed when the dialog opens, all checked at
// first. It belongs to the pack's action area, which is made anew for each selected pack.
import { useState } from 'react';
import { launcherApi } from '../../api/launcherApi';
import type { InstanceEntry } from '../../api/types';
import { errorText } from '../../lib/errorText';

// A name checked again goes to the end, as the backup receives the names in this order.
export function toggleName(names: string[], name: string): string[] {
  return names.includes(name) ? names.filter((n) => n !== name) : [...names, name];
}

export function useBackupChoice(packId: string) {
  const [entries, setEntries] = useState<InstanceEntry[]>([]);
  const [checked, setChecked] = useState<string[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const list = async () => {
    setLoading(true);
    setError(null);
    try {
      const found = await launcherApi.listInstanceEntries(packId);
      setEntries(found);
      setChecked(found.map((entry) => entry.name));
    } catch (failure) {
      setError(errorText(failure));
    }
    setLoading(false);
  };

  return {
    entries,
    checked,
    loading,
    error,
    list,
    toggle: (name: string) => setChecked((names) => toggleName(names, name)),
    selectAll: () => setChecked(entries.map((entry) => entry.name)),
  };
}
