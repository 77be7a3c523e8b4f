/** The invitation token in the window's address, and removing it again. */

/** The `invitation` query parameter, else `token`; null when neither has a value. */
export function invitationTokenFrom(search: string): string | null {
  const query = new URLSearchParams(search);
  return query.get('invitation') || query.get('token') || null;
}
