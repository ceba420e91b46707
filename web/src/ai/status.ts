// Whether the AI tools are shown: AI turned on in the company settings and the service reachable.

import { getAiStatus } from "@/public";

interface AiStatus {
  enabled?: boolean;
  available?: boolean;
}

export function useAiAvailable(): boolean {
  const status = getAiStatus.useQuery<AiStatus>({ staleTime: 60_000, meta: { toastHandled: true } });
  return status.data?.enabled === true && status.data?.available === true;
}
