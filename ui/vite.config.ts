import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The remote configuration address baked into the page; the shell may hand a different one at run time.
const defaultConfigUrl = process.env.QUARN_DEFAULT_CONFIG_URL || 'https://quarncraft.net/launcher/config.json';

// The project's channels and wiki shown by the content view.
const links = {
  telegram: process.env.QUARN_LINK_TELEGRAM || 'https://t.me/quarncraft',
  youtube: process.env.QUARN_LINK_YOUTUBE || 'https://www.youtube.com/@quarncraft',
  discord: process.env.QUARN_LINK_DISCORD || 'https://discord.gg/quarncraft',
  wiki: process.env.QUARN_LINK_WIKI || 'https://wiki.quarncraft.net',
};

// The executable embeds exactly four files: index.html plus one script, one style sheet and the logo under assets/.
export default defineConfig({
  plugins: [react()],
  publicDir: false,
  base: '/',
  define: {
    __QUARN_DEFAULT_CONFIG_URL__: JSON.stringify(defaultConfigUrl),
    __QUARN_LINKS__: JSON.stringify(links),
  },
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        // With one style sheet Vite names it "style"; keep it beside the script as index-<hash>.css.
        assetFileNames: (asset) =>
          (asset.names ?? []).some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
});
