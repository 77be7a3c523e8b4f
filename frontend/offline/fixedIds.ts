/** Branch id carried by pending operations created without a real branch; the selected branch replaces it on push. */
export const PLACEHOLDER_BRANCH_ID = '00000000-0000-4000-8000-000000000001';

/** Policy lease id in the envelope of locally created dental operations until the engine pushes them with the real lease. */
export const PLACEHOLDER_POLICY_LEASE_ID = '00000000-0000-4000-8000-000000000000';
