import { describe, expect, it } from 'vitest';
import { installerFileName, installerPath } from './installerName';

describe('installer file name', () => {
  it.each([
    { url: 'https://dl.test/launcher/QuarnSetup-0.3.0.msi?token=a/b', name: 'QuarnSetup-0.3.0.msi' },
    { url: 'https://dl.test/launcher/setup.exe', name: 'setup.exe' },
    { url: 'https://dl.test/launcher/setup.exe#part?x', name: 'setup.exe#part' },
    { url: 'https://dl.test/launcher/Quarn%20Setup.exe', name: 'Quarn%20Setup.exe' },
    { url: 'https://dl.test/launcher/QuarnLauncher-0.3.0.msi?token=abc', name: 'QuarnLauncher-0.3.0.msi' },
    // A fragment stays part of the name unless a query follows it.
    { url: 'https://dl.test/launcher/setup.exe#v3', name: 'setup.exe#v3' },
    { url: 'setup.exe', name: 'setup.exe' },
    // Nothing usable as a plain name: the fallback.
    { url: 'https://dl.test/launcher/', name: 'QuarnLauncherSetup.exe' },
    { url: 'https://dl.test/launcher/..', name: 'QuarnLauncherSetup.exe' },
    { url: 'https://dl.test/launcher/.?v=1', name: 'QuarnLauncherSetup.exe' },
    { url: 'https://dl.test/launcher\\..\\evil.exe', name: 'QuarnLauncherSetup.exe' },
    { url: 'https://dl.test/a\\b.exe', name: 'QuarnLauncherSetup.exe' },
  ])('$url saves $name', ({ url, name }) => {
    expect(installerFileName(url)).toBe(name);
  });

  it('lies in the temp folder of the data folder', () => {
    expect(installerPath('/home/p/.quarn_launcher', 'https://dl.test/a.exe')).toBe('/home/p/.quarn_launcher\\temp\\a.exe');
  });
});
