import type { StateCreator } from 'zustand';
import { launcherApi } from '../../api/launcherApi';
import type { AuthProfile, AuthResponse, LauncherSettings } from '../../api/types';
import { errorText, isRefusal } from '../../lib/errorText';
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
    const before = get().account;
    try {
      const answer = await launcherApi.loadSettings();
      const settings = settingsFromAnswer(answer);
      // A sign-in or sign-out made while the file was read stands over the stored account.
      if (answer.accountName && answer.accessToken && get().account === before) {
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
    // The answer concerns `old` alone: once the player has signed out, or signed in as anyone, it is dropped.
    const stillOld = () => get().account === old;
    try {
      const answer = await launcherApi.refreshAccount({ accessToken: old.accessToken, clientToken: old.clientToken });
      if (!stillOld()) return;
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
      // Only the server's refusal of the tokens ends the stored session. Every other failure (no connection, a
      // server or proxy in trouble, an answer cut short or unreadable) keeps the account and its tokens as they
      // are, unsaved, so a player who started offline need not type the password again.
      if (!stillOld() || !isRefusal(failure)) return;
      await get().logout();
      return;
    }
    await get().saveSettings({ ...get().settings });
  },
});
