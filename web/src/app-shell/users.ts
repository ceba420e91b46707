// The company's users and their initials.

import { useMemo } from "react";
import { getUsers } from "@/public";

const none: readonly DirectoryUser[] = [];

export interface DirectoryUser {
  id: string;
  name: string;
  email: string;
  role: string;
  /** "disabled", or another value for an active user. */
  status?: string;
  disabled?: boolean;
  profile_id?: string | null;
  team_ids?: readonly string[];
}

interface UsersAnswer {
  users?: readonly DirectoryUser[];
}

function listOf(answer: UsersAnswer | undefined): readonly DirectoryUser[] {
  const users = answer?.users;
  return Array.isArray(users) ? users : none;
}

/** Every user of the company (GET /users, cached five minutes), as a list and by id. */
export function useUsersDirectory() {
  const { data } = getUsers.useQuery<UsersAnswer>(undefined, { staleTime: 300_000 });
  return useMemo(() => {
    const list = listOf(data);
    return { list, byId: new Map(list.map((user) => [user.id, user])) };
  }, [data]);
}

function words(name: string): string[] {
  return name.trim().split(/\s+/u).filter((word) => word !== "");
}

function firstCharacter(word: string): string {
  return Array.from(word)[0] ?? "";
}

/**
 * A colleague's initials: the first characters of the first and the last word
 * when the name has two or more words, else the first two characters of the
 * one word; in upper case, counted in code points.
 */
export function initialsOf(name: string): string {
  const parts = words(name);
  if (parts.length === 0) return "";
  if (parts.length === 1) return Array.from(parts[0]!).slice(0, 2).join("").toUpperCase();
  return (firstCharacter(parts[0]!) + firstCharacter(parts[parts.length - 1]!)).toUpperCase();
}

/** The user menu's initials: the first character of each of the first two words, in upper case; "?" for no name. */
export function userMenuInitials(name: string): string {
  const parts = words(name).slice(0, 2);
  if (parts.length === 0) return "?";
  return parts.map(firstCharacter).join("").toUpperCase();
}
