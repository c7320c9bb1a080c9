#!/usr/bin/env bash
# A copy of the checkout, alone in a fresh folder (no siblings, no build, no page), builds the loopback stack
# and starts it; the stack must serve the real documents, the configuration and the authentication server from
# there. Anything that reads outside the checkout fails here.
#   standalone_test.sh SOURCE_DIR NODE [COMPILER_LAUNCHER]
set -euo pipefail
src="$1"
node="$2"
launcher="${3:-}"

root=$(mktemp -d)
copy="$root/quarn-launcher"
. "$(dirname "$0")/stack_process.sh"
cleanup() {
  stop_stack
  rm -rf "$root"
}
trap cleanup EXIT

# The files a clone has (tracked, plus new ones not ignored); builds, node_modules and .tools stay behind.
mkdir "$copy"
git -C "$src" ls-files -z --cached --others --exclude-standard |
  tar -C "$src" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$copy" -xf -
[ -f "$copy/tests/fixtures/README.md" ] || { echo "the copy of the checkout is incomplete" >&2; exit 1; }

build="$copy/build"
mkdir "$build"
export CCACHE_BASEDIR="$copy"
cmake -S "$copy" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O0 -g0" \
  -DQUARN_BUILD_UI=OFF -DQUARN_WINDOWS_CHECK=OFF -DNODE_EXECUTABLE="$node" \
  ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target quarn-test-stack --parallel 2 > "$build/build.log" 2>&1 ||
  { tail -50 "$build/build.log" >&2; exit 1; }

cd "$root"
# A pack of 3 MB made at start, on a line of 2 MB/s: the demo's options.
start_stack "$build/tests/quarn-test-stack" "$build/stack.json" --pack-mb 3 --pace 2048 2> "$build/stack.err" ||
  { cat "$build/stack.err" >&2; exit 1; }

"$node" - "$build/stack.json" <<'JS'
const info = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
const env = info.env;
const get = async (url) => {
  const res = await fetch(url, { signal: AbortSignal.timeout(10000) });
  if (!res.ok) throw new Error(`${url}: ${res.status}`);
  return res;
};
const check = (ok, what) => { if (!ok) throw new Error(what); };
(async () => {
  const manifest = await (await get(`${env.QUARN_MOJANG_META}/mc/game/version_manifest_v2.json`)).json();
  const entry = manifest.versions.find((v) => v.id === '1.20.1');
  check(entry, 'the manifest has no 1.20.1 entry');
  const version = await (await get(entry.url)).json();
  check(version.id === '1.20.1' && version.libraries.length > 0, 'the version document is not the real one');
  const config = await (await get(info.config_url)).json();
  const pack = config.server_packs.find((p) => p.id === info.pack_id);
  check(pack, 'the configuration has no pack');
  const started = Date.now();
  const zip = Buffer.from(await (await get(pack.download_url)).arrayBuffer());
  const seconds = (Date.now() - started) / 1000;
  check(zip.subarray(0, 2).toString() === 'PK', 'the pack is not a zip');
  check(zip.length >= 3 << 20, `the pack has ${zip.length} bytes, not the 3 MB asked for`);
  // At 2 MB/s the 3 MB take 1.5 s at least; a busy machine only makes it longer.
  check(seconds >= 1.2, `the pack came in ${seconds} s, faster than its line allows`);
  const meta = await (await get(`${env.QUARN_AUTH_SERVER}/authlib-injector/`)).json();
  check(meta.meta, 'the authentication server answers no metadata');
  console.log('the stack serves from a lone checkout');
})().catch((e) => { console.error(e.message); process.exit(1); });
JS
