import type { StateCreator } from 'zustand';
import { launcherApi } from '../../api/launcherApi';
import type { AuthProfile, AuthResponse, LauncherSettings } from '../../api/types';
import { errorText } from '../../lib/errorText';
import { defaultSettings, type Account, type LauncherState, type Settings } from '../../store/types';

export interface AccountSlice {
  settings: Settings;
  account: Account | null;
  loggingIn: boolean;
  authError: string | null;
  // The stored settings have been read (or could not be): until then the page does not know who is signed in.
  settingsLoaded: boolean;
  loadSettings: () => Promise<void>;
  saveSettings: (settings: Settings) => Promise<void>;
  login: (username: string, password: string) => Promise<boolean>;
  logout: () => Promise<void>;
  refreshAccount: () => Promise<void>;
}

// The backend's texts for a refresh that never reached a verdict: the server could not be reached, or it answered
// an error without a message of its own (a proxy, a server that is down). Only the server's own refusal ends the
// stored session; the others keep it, so a player who started offline need not type the password again.
const kUnreachablePrefix = 'Не удалось подключиться к серверу авторизации: ';
const kServerFailed = 'Ошибка сервера авторизации.';

export function refreshFailureKeepsSession(failure: string): boolean {
  return failure.startsWith(kUnreachablePrefix) || failure === kServerFailed;
}

// The answer's selected profile, else its first available one.
function chosenProfile(answer: AuthResponse): AuthProfile | null {
  return answer.selectedProfile ?? answer.availableProfiles?.[0] ?? null;
}

// Empty answered values (no file yet, or a zeroed record) fall back to the defaults.
export function settingsFromAnswer(answer: LauncherSettings): Settings {
  const settings: Record<string, unknown> = { ...answer };
  for (const [key, fallback] of Object.entries(defaultSettings)) {
    const value = settings[key];
    if (value === '' || value === 0 || value === undefined || value === null) settings[key] = fallback;
  }
  return settings as Settings;
}

export const createAccountSlice: StateCreator<LauncherState, [], [], AccountSlice> = (set, get) => ({
  settings: { ...defaultSettings },
  account: null,
  loggingIn: false,
  authError: null,
  settingsLoaded: false,

  loadSettings: async () => {
    try {
      const answer = await launcherApi.loadSettings();
      const settings = settingsFromAnswer(answer);
      if (answer.accountName && answer.accessToken) {
        set({
          settings,
          settingsLoaded: true,
          account: {
            name: answer.accountName,
            id: answer.accountId,
            accessToken: answer.accessToken,
            clientToken: answer.clientToken,
          },
        });
      } else {
        set({ settings, settingsLoaded: true });
      }
    } catch {
      // Without readable settings the defaults stay.
      set({ settingsLoaded: true });
    }
  },

  saveSettings: async (given) => {
    const account = get().account;
    const record = {
      ...given,
      accessToken: account?.accessToken ?? '',
      clientToken: account?.clientToken ?? '',
      accountId: account?.id ?? '',
      accountName: account?.name ?? '',
    } as LauncherSettings;
    set({ settings: record });
    try {
      await launcherApi.saveSettings(record);
    } catch {
      // The store keeps the new settings; a failed write is not shown.
    }
  },

  login: async (username, password) => {
    set({ loggingIn: true, authError: null });
    try {
      const answer = await launcherApi.authenticate({ username, password });
      const profile = chosenProfile(answer);
      set({
        account: {
          name: profile?.name || username,
          id: profile?.id || '',
          accessToken: answer.accessToken,
          clientToken: answer.clientToken,
        },
        loggingIn: false,
      });
    } catch (failure) {
      console.error('login error:', failure);
      set({ authError: errorText(failure), loggingIn: false });
      return false;
    }
    await get().saveSettings({ ...get().settings });
    return true;
  },

  logout: async () => {
    set({ account: null });
    await get().saveSettings({ ...get().settings });
  },

  refreshAccount: async () => {
    const old = get().account;
    if (!old) return;
    try {
      const answer = await launcherApi.refreshAccount({ accessToken: old.accessToken, clientToken: old.clientToken });
      const profile = chosenProfile(answer);
      set({
        account: {
          name: profile?.name || old.name,
          id: profile?.id || old.id,
          accessToken: answer.accessToken,
          clientToken: answer.clientToken,
        },
      });
    } catch (failure) {
      console.error('refreshAccount error:', failure);
      // The stored account and its tokens stay as they are, unsaved: nothing changed.
      if (refreshFailureKeepsSession(errorText(failure))) return;
      await get().logout();
      return;
    }
    await get().saveSettings({ ...get().settings });
  },
});
