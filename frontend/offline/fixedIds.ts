/**
 * Ids both programs treat specially, read from contract/fixedIds.json (the
 * service reads the same file).
 */
import { z } from 'zod';
import contractFile from '../../contract/fixedIds.json';

const FixedIds = z.object({ placeholderBranchId: z.guid(), placeholderPolicyLeaseId: z.guid() }).strict().parse(contractFile);

/** Branch id carried by pending operations created without a real branch; the selected branch replaces it on push. */
export const PLACEHOLDER_BRANCH_ID: string = FixedIds.placeholderBranchId;

/** Policy lease id in the envelope of locally created dental operations until the engine pushes them with the real lease. */
export const PLACEHOLDER_POLICY_LEASE_ID: string = FixedIds.placeholderPolicyLeaseId;
