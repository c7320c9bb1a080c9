/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  theme: {
    extend: {
      // The page's palette; a number is the tint's opacity in percent, written as its exact RRGGBBAA value.
      colors: {
        'quarn-dark': { DEFAULT: '#0A0A0F', 5: '#0A0A0F0D', 10: '#0A0A0F1A', 30: '#0A0A0F4D', 40: '#0A0A0F66', 70: '#0A0A0FB3' },
        'quarn-surface': { DEFAULT: '#14141D', 60: '#14141D99', 95: '#14141DF2' },
        'quarn-surface-light': '#1C1C2A',
        'quarn-border': { DEFAULT: '#2A2A3A', 50: '#2A2A3A80' },
        'quarn-accent': {
          DEFAULT: '#84CC16',
          hover: '#65A30D',
          10: '#84CC161A',
          15: '#84CC1626',
          20: '#84CC1633',
          25: '#84CC1640',
          30: '#84CC164D',
          40: '#84CC1666',
          70: '#84CC16B3',
        },
        'quarn-text': { DEFAULT: '#E0E0E0', 80: '#E0E0E0CC' },
        'quarn-text-muted': { DEFAULT: '#808090', 60: '#80809099', 70: '#808090B3' },
        'quarn-placeholder': '#9CA3AF',
        // Error texts, their lighter detail text, and the tints of #EF4444 behind them.
        'quarn-error': {
          DEFAULT: '#F87171',
          detail: '#FCA5A5E6',
          10: '#EF44441A',
          15: '#EF444426',
          20: '#EF444433',
          25: '#EF444440',
          30: '#EF44444D',
          40: '#EF444466',
        },
        // The running game's green, and the tints of #22C55E behind it.
        'quarn-green': { DEFAULT: '#4ADE80', 15: '#22C55E26', 20: '#22C55E33', 30: '#22C55E4D', 40: '#22C55E66' },
        'quarn-white': { 5: '#FFFFFF0D', 10: '#FFFFFF1A' },
        // Backdrops behind dialogs and buttons.
        'quarn-shade': { 30: '#0000004D', 60: '#00000099', 70: '#000000B3', 80: '#000000CC' },
      },
      fontFamily: {
        sans: ['Inter', 'system-ui', 'sans-serif'],
      },
    },
  },
  plugins: [],
};
