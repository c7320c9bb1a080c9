import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The shell embeds exactly four files: index.html and, under assets/, one script, one style sheet and
// the logo image. Everything is kept in those files (no public folder, no inlined assets, no split chunks).
export default defineConfig({
  plugins: [react()],
  base: "/",
  publicDir: false,
  server: { port: 1420, strictPort: true, host: "127.0.0.1" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        // The one style sheet carries the entry's name, like the script.
        assetFileNames: (asset) =>
          asset.names?.some((n) => n.endsWith(".css")) ? "assets/index-[hash][extname]" : "assets/[name]-[hash][extname]",
      },
    },
  },
});
