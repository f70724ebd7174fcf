/** The palette, fonts and scale of the page. Class names must appear literally
 *  in the sources below: the scanner keeps only the utilities it finds there. */
export default {
  content: ['./index.html', './src/**/*.js'],
  theme: {
    extend: {
      colors: {
        ostrivan: {
          'bg-primary': '#0a0a0f',
          'bg-secondary': '#0f0f16',
          'bg-tertiary': '#141420',
          'bg-hover': '#1a1a28',
          'bg-active': '#1f1f30',
          'text-primary': '#f0f0f5',
          'text-secondary': '#9090a0',
          'text-muted': '#505060',
          accent: '#6366f1',
          'accent-subtle': '#6366f11f',
          info: '#6366f1',
          'info-bg': '#6366f11f',
          success: '#34d399',
          'success-bg': '#34d3991f',
          warning: '#fbbf24',
          'warning-bg': '#fbbf241f',
          error: '#f87171',
          'error-bg': '#f871711f',
          border: '#ffffff0f',
        },
      },
      fontFamily: {
        sans: ['Inter', '"Segoe UI"', 'system-ui', 'sans-serif'],
        mono: ['"JetBrains Mono"', 'Consolas', 'monospace'],
      },
      borderColor: {
        DEFAULT: '#ffffff0f',
      },
    },
  },
  // Defined for completeness although no view shows a warning dot.
  safelist: ['status-dot-warning'],
  plugins: [],
};
