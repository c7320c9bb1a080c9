/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  theme: {
    extend: {
      colors: {
        'quarn-dark': '#0A0A0F',
        'quarn-surface': '#14141D',
        'quarn-surface-light': '#1C1C2A',
        'quarn-border': '#2A2A3A',
        'quarn-accent': '#84CC16',
        'quarn-accent-hover': '#65A30D',
        'quarn-text': '#E0E0E0',
        'quarn-text-muted': '#808090',
      },
      fontFamily: {
        sans: ['Inter', 'system-ui', 'sans-serif'],
      },
    },
  },
  plugins: [],
};
