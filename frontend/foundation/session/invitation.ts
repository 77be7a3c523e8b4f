/** Accepting an invitation: the invited person's chosen password goes to the service. */
import { postAcceptInvitation } from './sessionApi';

/** Resolves once the service accepted the invitation; rejects with the service's error otherwise. */
export function acceptInvitation(token: string, password: string): Promise<void> {
  return postAcceptInvitation(token, password);
}
