/** The signed-in user's own language, stored as a user-level configuration override. */
import { rawRequest } from '../api/apiClient';
import { jsonBody } from '../api/jsonBody';
import { loadCatalogue } from './catalogues';
import { directionOf, type Locale } from './locale';

export const PREFERENCE_UPDATE_FAILED = 'Preference update failed';

async function failureMessage(response: Response): Promise<string> {
  try {
    const body = (await response.json()) as unknown;
    if (body !== null && typeof body === 'object' && 'message' in body) {
      const message = (body as { message: unknown }).message;
      if (typeof message === 'string' && message.trim() !== '') return message;
    }
  } catch {
    // not JSON: fall back to the generic text
  }
  return PREFERENCE_UPDATE_FAILED;
}

/** Loads the catalogue first, then saves `locale.code` and `locale.direction` for the user. */
export async function setPersonalLanguage(tenantId: string, code: Locale): Promise<void> {
  await loadCatalogue(code);
  const raw = await rawRequest('/tenant/preferences', {
    method: 'PUT',
    tenantId,
    body: jsonBody({ overrides: { 'locale.code': code, 'locale.direction': directionOf(code) } }),
  });
  if (raw.status < 200 || raw.status > 299) throw new Error(await failureMessage(raw.response));
}
