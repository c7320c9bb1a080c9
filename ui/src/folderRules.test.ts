// The page's folders, kept: `app` (the root and its listeners, with main.tsx) may import anything; a feature
// (features/<f>) imports its own files and the shared folders; a shared folder (components, lib, store, api,
// config, test, texts, ...) imports only shared ones. The store alone composes the features' slices, so it may
// import a feature's slice module and nothing else of it. A test may import `app`, to run what it tests with the
// listeners the page attaches.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const srcDir = path.dirname(fileURLToPath(import.meta.url));

type Area = { kind: 'app' } | { kind: 'feature'; name: string } | { kind: 'shared' };

function areaOf(file: string): Area {
  const [top, next] = file.split('/');
  if (top === 'app' || top === 'main.tsx') return { kind: 'app' };
  if (top === 'features') return { kind: 'feature', name: next };
  return { kind: 'shared' };
}

const isTest = (file: string) => /\.test\.tsx?$/.test(file);
const isSlice = (file: string) => /^features\/[^/]+\/[^/]*Slice\.tsx?$/.test(file);

// What is wrong with an import of `to` from `from` (both relative to src), or null when it keeps the rule.
function importFault(from: string, to: string): string | null {
  const source = areaOf(from);
  const target = areaOf(to);
  if (target.kind === 'app' && source.kind !== 'app' && !isTest(from))
    return source.kind === 'feature' ? 'a feature imports app' : 'a shared folder imports app';
  if (source.kind === 'shared' && target.kind === 'feature' && !(from.startsWith('store/') && isSlice(to)))
    return 'a shared folder imports a feature';
  if (source.kind === 'feature' && target.kind === 'feature' && source.name !== target.name)
    return 'a feature imports another feature';
  return null;
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.tsx?$/.test(entry.name) && !entry.name.endsWith('.d.ts') ? [full] : [];
  });
}

// The file a relative import names, relative to src; null for a package or a file outside src.
function resolveImport(fromFull: string, specifier: string): string | null {
  if (!specifier.startsWith('.')) return null;
  const base = path.resolve(path.dirname(fromFull), specifier);
  const found = [base, `${base}.ts`, `${base}.tsx`, path.join(base, 'index.ts'), path.join(base, 'index.tsx')].find(
    (candidate) => statSync(candidate, { throwIfNoEntry: false })?.isFile(),
  );
  if (!found) throw new Error(`${path.relative(srcDir, fromFull)}: cannot resolve ${specifier}`);
  const relative = path.relative(srcDir, found);
  return relative.startsWith('..') ? null : relative.split(path.sep).join('/');
}

// Every import between files of src, static, type-only, re-exported and dynamic alike.
function importEdges(): { from: string; to: string }[] {
  return sourceFiles(srcDir).flatMap((full) => {
    const from = path.relative(srcDir, full).split(path.sep).join('/');
    return ts
      .preProcessFile(readFileSync(full, 'utf8'), true, true)
      .importedFiles.map((imported) => resolveImport(full, imported.fileName))
      .filter((to): to is string => to !== null)
      .map((to) => ({ from, to }));
  });
}

describe('the folder rule', () => {
  it.each([
    // The root sees everything; a feature sees its own files and the shared folders.
    { from: 'app/LauncherApp.tsx', to: 'features/packs/ContentView.tsx', fault: null },
    { from: 'main.tsx', to: 'app/LauncherApp.tsx', fault: null },
    { from: 'features/packs/ContentView.tsx', to: 'features/packs/PackActionArea.tsx', fault: null },
    { from: 'features/packs/ContentView.tsx', to: 'components/icons.tsx', fault: null },
    { from: 'features/packs/packFlows.ts', to: 'store/useLauncherStore.ts', fault: null },
    { from: 'components/TitleBar.tsx', to: 'api/launcherApi.ts', fault: null },
    // The store composes the slices, and only the slices.
    { from: 'store/useLauncherStore.ts', to: 'features/packs/packsSlice.ts', fault: null },
    { from: 'store/types.ts', to: 'features/packs/packActions.ts', fault: 'a shared folder imports a feature' },
    { from: 'components/Sidebar.tsx', to: 'features/packs/packsSlice.ts', fault: 'a shared folder imports a feature' },
    { from: 'components/content/ContentView.tsx', to: 'features/packs/PackActionArea.tsx', fault: 'a shared folder imports a feature' },
    { from: 'lib/errorText.ts', to: 'app/backendEvents.ts', fault: 'a shared folder imports app' },
    { from: 'features/skin/SkinCustomizer.tsx', to: 'features/account/accountSlice.ts', fault: 'a feature imports another feature' },
    { from: 'features/launcherUpdate/updateFlow.ts', to: 'app/backendEvents.ts', fault: 'a feature imports app' },
    // A test runs what it tests with the root's listeners, and keeps the rest of the rule.
    { from: 'features/launcherUpdate/LauncherUpdateDialog.test.tsx', to: 'app/backendEvents.ts', fault: null },
    { from: 'features/skin/SkinCustomizer.test.tsx', to: 'features/account/AccountModal.tsx', fault: 'a feature imports another feature' },
  ])('$from -> $to', ({ from, to, fault }) => {
    expect(importFault(from, to)).toBe(fault);
  });

  it('holds for every import of the page', () => {
    const edges = importEdges();
    // The walk sees imports of each kind the rule weighs, so an empty walk cannot pass.
    expect(edges).toContainEqual({ from: 'app/LauncherApp.tsx', to: 'features/packs/ContentView.tsx' });
    expect(edges).toContainEqual({ from: 'store/types.ts', to: 'features/packs/packsSlice.ts' });
    const faults = edges.flatMap(({ from, to }) => {
      const fault = importFault(from, to);
      return fault ? [`${from} -> ${to}: ${fault}`] : [];
    });
    expect(faults).toEqual([]);
  });
});
