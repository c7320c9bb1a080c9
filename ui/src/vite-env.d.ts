/// <reference types="vite/client" />
declare const __QUARN_DEFAULT_CONFIG_URL__: string;
