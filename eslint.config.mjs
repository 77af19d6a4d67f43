// ESLint's recommended rules: the page's modules run in a browser, the
// tests, benchmarks and tools in node (and what they hand the page, in it).
import js from '@eslint/js';
import globals from 'globals';

export default [
    js.configs.recommended,
    { files: ['web/**/*.mjs'], languageOptions: { globals: globals.browser } },
    { files: ['web/build.mjs', 'tests/**/*.mjs', 'bench/**/*.mjs', 'doc/**/*.mjs', '*.mjs'],
        languageOptions: { globals: { ...globals.node, ...globals.browser } } },
    { ignores: ['build/', 'node_modules/', 'obj-*/', 'debian/'] },
];
