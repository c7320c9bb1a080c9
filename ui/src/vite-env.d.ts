/// <reference types="vite/client" />
declare const __QUARN_DEFAULT_CONFIG_URL__: string;
declare const __QUARN_LINKS__: { telegram: string; youtube: string; discord: string; wiki: string };
