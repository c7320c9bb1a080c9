// Pack archives for the journeys against the real backend, built with the system's zip tool.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

// Builds dir/name.zip from {path: contents}; folders come from the paths. Over a base archive, its entries stay
// and the files given replace or join them.
export function makeZip(dir: string, name: string, files: Record<string, string>, base?: string): string {
  const root = join(dir, `${name}-src`);
  for (const [path, contents] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), contents);
  }
  const archive = join(dir, `${name}.zip`);
  if (base) copyFileSync(base, archive);
  execFileSync('zip', ['-qr', archive, '.'], { cwd: root });
  return archive;
}
