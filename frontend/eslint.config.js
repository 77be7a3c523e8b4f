// Lint for the client: the recommended JavaScript and TypeScript rules, the
// rules of hooks, and the layer boundaries as import restrictions.
//
// The layers, from the host inwards:
//   desktop  foundation/desktop/  the only code that talks to the host bridge
//   api      foundation/api/      the API client; reaches the host through desktop only
//   session  foundation/session/, query  foundation/query/, offline  offline/ (the engine: names no clinic area)
//   data     dental/<area>/data/    a clinic area's records, service calls, replica readers, offline writers and hooks
//   screens  foundation/auth/, foundation/shell/, foundation/app/, dental/ outside data/, configuration/, commercial/
// A layer imports only from the layers before it; screens reach the service
// and the host through hooks and modules of the session, query and offline
// layers, clinic screens through their area's data. Tests and the fakes they
// install may reach any layer directly.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

/** An import of `target` (a folder under foundation/) from a file elsewhere under foundation/. */
const fromFoundation = (target) => `^(?:\\.\\./)+${target}(?:/|$)`;
/** An import of `target` (a folder under foundation/) from a file in a top-level folder. */
const fromTopLevel = (target) => `^(?:\\.\\./)+foundation/${target}(?:/|$)`;
/** An import of a top-level folder (offline/, dental/, …) from anywhere. */
const topLevel = (folder) => `^(?:\\.\\./)+${folder}(?:/|$)`;

const SCREEN_FOLDERS = ['dental', 'configuration', 'commercial'];
const FOUNDATION_SCREENS = ['auth', 'shell', 'app'];

function restricted(patterns) {
  return ['error', { patterns: patterns.map(([regex, message]) => ({ regex, message })) }];
}

const SCREENS_MESSAGE = 'Screens are outside this layer: it must not depend on them.';

const desktopRule = restricted([
  [fromFoundation('api'), 'The desktop bridge layer must not import the API client.'],
  [fromFoundation('session'), 'The desktop bridge layer must not import the session layer.'],
  [fromFoundation('query'), 'The desktop bridge layer must not import the query layer.'],
  [topLevel('offline'), 'The desktop bridge layer must not import the offline engine.'],
  ...FOUNDATION_SCREENS.map((folder) => [fromFoundation(folder), SCREENS_MESSAGE]),
  ...SCREEN_FOLDERS.map((folder) => [topLevel(folder), SCREENS_MESSAGE]),
]);

const apiRule = restricted([
  [fromFoundation('session'), 'The API client must not import the session layer; the session layer pushes what the client needs.'],
  [fromFoundation('query'), 'The API client must not import the query layer.'],
  [fromFoundation('boot'), 'The API client must not import the boot sequence.'],
  [topLevel('offline'), 'The API client must not import the offline engine.'],
  ...FOUNDATION_SCREENS.map((folder) => [fromFoundation(folder), SCREENS_MESSAGE]),
  ...SCREEN_FOLDERS.map((folder) => [topLevel(folder), SCREENS_MESSAGE]),
]);

const SCREEN_BRIDGE_MESSAGE = 'Screens reach the host through the session, query or offline layers, never through the desktop bridge.';
const SCREEN_API_MESSAGE = 'Screens reach the service through the session, query or offline layers, never through the API client.';
const SCREEN_SESSION_API_MESSAGE = 'Screens use the session layer’s hooks and modules, not its raw service calls.';

const foundationScreenRule = restricted([
  [fromFoundation('desktop'), SCREEN_BRIDGE_MESSAGE],
  [fromFoundation('api'), SCREEN_API_MESSAGE],
  ['^(?:\\.\\./)+session/sessionApi$', SCREEN_SESSION_API_MESSAGE],
]);

const topLevelScreenRule = restricted([
  [fromTopLevel('desktop'), SCREEN_BRIDGE_MESSAGE],
  [fromTopLevel('api'), SCREEN_API_MESSAGE],
  ['^(?:\\.\\./)+foundation/session/sessionApi$', SCREEN_SESSION_API_MESSAGE],
]);

/**
 * The offline engine sits below every screen and every clinic area; its gates
 * reach screens only through the shell's registry, and the areas reach it.
 */
const offlineRule = restricted([
  ...FOUNDATION_SCREENS.map((folder) => [fromTopLevel(folder), SCREENS_MESSAGE]),
  [topLevel('dental'), 'The offline engine names no clinic area: dental/ builds on it, never the other way.'],
  ...SCREEN_FOLDERS.filter((folder) => folder !== 'dental').map((folder) => [topLevel(folder), SCREENS_MESSAGE]),
]);

/** A clinic area's data (dental/<area>/data/) may call the service and the host; it never depends on screens. */
const clinicDataRule = restricted([
  ['(?:^|/)screens(?:/|$)', 'A clinic area’s data must not import screens: screens build on data.'],
]);

/** The window events module sits under every layer (the API client dispatches from it): it imports nothing of the client. */
const windowEventsRule = restricted([['^\\.', 'The window events module imports nothing: every layer, down to the API client, imports it.']]);

export default tseslint.config(
  { ignores: ['**/dist-*/**', '**/dist/**', '**/node_modules/**', '**/coverage/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['*.{js,mjs,ts}', 'scripts/**/*.{js,mjs}'],
    languageOptions: { globals: { ...globals.node } },
  },
  { files: ['foundation/desktop/**/*.{ts,tsx}'], rules: { 'no-restricted-imports': desktopRule } },
  { files: ['foundation/api/**/*.{ts,tsx}'], rules: { 'no-restricted-imports': apiRule } },
  { files: ['offline/**/*.{ts,tsx}'], rules: { 'no-restricted-imports': offlineRule } },
  {
    files: FOUNDATION_SCREENS.map((folder) => `foundation/${folder}/**/*.{ts,tsx}`),
    rules: { 'no-restricted-imports': foundationScreenRule },
  },
  {
    files: SCREEN_FOLDERS.map((folder) => `${folder}/**/*.{ts,tsx}`),
    rules: { 'no-restricted-imports': topLevelScreenRule },
  },
  { files: ['dental/*/data/**/*.{ts,tsx}'], rules: { 'no-restricted-imports': clinicDataRule } },
  { files: ['foundation/events/**/*.{ts,tsx}'], rules: { 'no-restricted-imports': windowEventsRule } },
  {
    files: ['**/*.test.{ts,tsx}', '**/fake*.{ts,tsx}'],
    rules: { 'no-restricted-imports': 'off' },
  },
);
