import type { Language } from "./languages";
import type { Group, KeyName } from "./manifest";

/** The messages of one group in one language, keyed by the name after the group's dot. */
export type GroupTable<G extends Group> = { readonly [N in KeyName<G>]?: string };

export interface GroupTexts<G extends Group = Group> {
  readonly group: G;
  readonly texts: { readonly [L in Language]: GroupTable<G> };
}

/**
 * Declares the messages of one group in the three languages. Names that are not in the
 * manifest are refused by the compiler; missing names are allowed until the group is filled.
 */
export function defineGroup<const G extends Group>(
  group: G,
  texts: { readonly [L in Language]: GroupTable<G> },
): GroupTexts<G> {
  return { group, texts };
}
