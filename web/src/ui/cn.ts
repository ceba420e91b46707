import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Joins class values (texts, lists, records of class to flag) and drops Tailwind classes that later ones override. */
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
