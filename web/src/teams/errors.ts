// What a failed team or group request shows, and the limits of their names.

import { ApiError } from "@/public";

export const teamNameMax = 120;
export const groupNameMax = 100;

/** The text key of a failed team request. */
export function teamErrorKey(error: unknown): string {
  if (error instanceof ApiError) {
    if (error.code === "name_taken") return "teams.nameTaken";
    if (error.code === "team_in_use") return "teams.inUse";
    if (error.code === "version_conflict") return "teams.stale";
  }
  return "teams.failed";
}

/** The text key of a failed group request: by the answer's status. */
export function groupErrorKey(error: unknown): string {
  if (error instanceof ApiError) {
    if (error.status === 409) return "groups.error.taken";
    if (error.status === 400) return "groups.error.invalid";
  }
  return "groups.error.failed";
}

/** A length in Unicode code points (an emoji is one, not two UTF-16 units). */
export function codePoints(text: string): number {
  return Array.from(text).length;
}

/** Whether a trimmed group name is too long to send. */
export function groupNameTooLong(name: string): boolean {
  return codePoints(name.trim()) > groupNameMax;
}
