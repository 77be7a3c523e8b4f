/** The lint's import restrictions encode the layers: each crossing is reported, each allowed import is not. */
import { ESLint } from 'eslint';
import { beforeAll, describe, expect, it } from 'vitest';

let eslint: ESLint;

// Loading the configuration and its plugins is the slow part: it is done once here, not inside the first case's time.
beforeAll(async () => {
  eslint = new ESLint({ cwd: import.meta.dirname });
  await eslint.lintText('export {};\n', { filePath: 'foundation/x.ts' });
}, 60_000);

async function restrictedImports(filePath: string, source: string): Promise<string[]> {
  const [result] = await eslint.lintText(`${source}\nexport {};\n`, { filePath });
  return (result?.messages ?? []).filter((message) => message.ruleId === 'no-restricted-imports').map((message) => message.message);
}

describe('layer imports', () => {
  it.each([
    ['the bridge layer imports the API client', 'foundation/desktop/x.ts', "import { nativeFetch } from '../api/desktopTransport';"],
    ['the bridge layer re-exports the API client', 'foundation/desktop/x.ts', "export { nativeFetch } from '../api/desktopTransport';"],
    ['the bridge layer imports the session', 'foundation/desktop/x.ts', "import { feedSessionEvent } from '../session/sessionStateStore';"],
    ['the API client imports the session', 'foundation/api/x.ts', "import { currentSessionState } from '../session/sessionStateStore';"],
    ['the API client imports the shell', 'foundation/api/x.ts', "import { navigate } from '../shell/appLocation';"],
    ['the API client imports a screen folder', 'foundation/api/x.ts', "import { x } from '../../dental/x';"],
    ['a shell screen imports the bridge', 'foundation/shell/X.tsx', "import { isDesktopRuntime } from '../desktop/desktopSession';"],
    ['a shell screen imports the API client', 'foundation/shell/X.tsx', "import { rawRequest } from '../api/apiClient';"],
    ['an auth screen takes a type from the API client', 'foundation/auth/X.tsx', "import type { ApiError } from '../api/apiError';"],
    ['an auth screen calls the session service calls', 'foundation/auth/X.tsx', "import { postLogout } from '../session/sessionApi';"],
    ['a dental screen imports the API client', 'dental/patients/X.tsx', "import { jsonRequest } from '../../foundation/api/apiClient';"],
    ['a configuration screen imports the bridge', 'configuration/X.tsx', "import { invokeHost } from '../foundation/desktop/bridge';"],
    ['the offline engine imports the shell', 'offline/runtime/X.tsx', "import { shellParts } from '../../foundation/shell/shellParts';"],
    ['the offline engine imports a screen folder', 'offline/x.ts', "import { x } from '../dental/x';"],
    ['the offline engine imports a clinic area’s data', 'offline/pending/x.ts', "import { x } from '../../dental/patients/data/patientRecords';"],
    ['a clinic area’s screen imports the API client', 'dental/patients/screens/X.tsx', "import { jsonRequest } from '../../../foundation/api/apiClient';"],
    ['a clinic area’s screen imports the bridge', 'dental/toothNotes/screens/chart/X.tsx', "import { invokeHost } from '../../../../foundation/desktop/bridge';"],
    ['a shared clinic screen piece imports the API client', 'dental/shared/screens/X.tsx', "import { jsonBody } from '../../../foundation/api/jsonBody';"],
    ['a clinic area’s data imports its screens', 'dental/patients/data/x.ts', "import { PatientCard } from '../screens/PatientCard';"],
    ['the window events module imports a layer', 'foundation/events/x.ts', "import { jsonRequest } from '../api/apiClient';"],
    ['a clinic area’s data imports shared screen pieces', 'dental/toothNotes/data/x.ts', "import { ReadErrorPanel } from '../../shared/screens/ReadStates';"],
  ])('reports %s', async (_case, filePath, source) => {
    expect(await restrictedImports(filePath, source)).toHaveLength(1);
  });

  it.each([
    ['the API client imports the bridge', 'foundation/api/x.ts', "import { invokeHost } from '../desktop/bridge';"],
    ['the session imports the API client and the bridge', 'foundation/session/x.ts', "import { rawRequest } from '../api/apiClient';\nimport { invokeHost } from '../desktop/bridge';"],
    ['the query layer imports the API client', 'foundation/query/x.ts', "import { isApiError } from '../api/apiError';"],
    ['a screen uses a session hook', 'foundation/shell/X.tsx', "import { useSession } from '../session/SessionProvider';"],
    ['a screen uses the query layer', 'foundation/shell/X.tsx', "import { createQueryClient } from '../query/queryPolicy';"],
    ['a dental screen uses a session module', 'dental/X.tsx', "import { acceptInvitation } from '../foundation/session/invitation';"],
    ['the offline engine uses the session and the API client', 'offline/runtime/X.tsx', "import { useSession } from '../../foundation/session/SessionProvider';\nimport { jsonRequest } from '../../foundation/api/apiClient';"],
    ['a screen test installs the fake host', 'foundation/shell/X.test.tsx', "import { installFakeHostBridge } from '../desktop/fakeHostBridge';"],
    ['the API client and the offline engine use the window events', 'foundation/api/x.ts', "import { dispatchWindowEvent } from '../events/windowEvents';"],
    ['a clinic area’s data calls the service and the host', 'dental/patients/data/x.ts', "import { jsonRequest } from '../../../foundation/api/apiClient';\nimport { invokeHost } from '../../../foundation/desktop/bridge';"],
    ['shared clinic data reads the engine and the API client', 'dental/shared/data/x.ts', "import { readDentalQuery } from '../../../offline/replica/dentalReadPath';\nimport { isApiError } from '../../../foundation/api/apiError';"],
    ['a clinic area’s screen uses its data and another area’s screens', 'dental/patients/screens/X.tsx', "import { usePatientDetail } from '../data/patientData';\nimport { ChartSection } from '../../toothNotes/screens/ChartSection';"],
  ])('allows %s', async (_case, filePath, source) => {
    expect(await restrictedImports(filePath, source)).toEqual([]);
  });
});
