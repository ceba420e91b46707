// The small proof-of-work that shows the registration came from a browser:
// find the number n for which SHA-256(salt + n) is the server's challenge.

import { useCallback, useEffect, useRef, useState } from "react";
import { getRegistrationsChallenge } from "@/public";

export interface Challenge {
  algorithm: string;
  /** Lower-case hexadecimal SHA-256 digest. */
  challenge: string;
  maxnumber: number;
  salt: string;
  signature: string;
}

export const BATCH_SIZE = 500;

export const UNSOLVABLE = "captcha: no number solves the challenge";

export type SolveResult =
  | { kind: "solved"; number: number }
  | { kind: "unsolvable"; message: string }
  | { kind: "aborted" };

/** Lower-case hexadecimal SHA-256 of a text's UTF-8 bytes, by Web Crypto. */
export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Tries n = 0 to `maxnumber` in batches of 500; the abort signal is looked at
 * before each batch, and the event loop gets a turn after each. SHA-256 is
 * used whatever `algorithm` names.
 */
export async function solveChallenge(
  challenge: Challenge,
  signal: AbortSignal,
  digest: (text: string) => Promise<string> = sha256Hex,
): Promise<SolveResult> {
  for (let start = 0; start <= challenge.maxnumber; start += BATCH_SIZE) {
    if (signal.aborted) return { kind: "aborted" };
    const end = Math.min(start + BATCH_SIZE - 1, challenge.maxnumber);
    const numbers = Array.from({ length: end - start + 1 }, (_, index) => start + index);
    const digests = await Promise.all(numbers.map((n) => digest(`${challenge.salt}${n}`)));
    const found = digests.indexOf(challenge.challenge);
    if (found >= 0) return { kind: "solved", number: numbers[found]! };
    await nextTurn();
  }
  return { kind: "unsolvable", message: UNSOLVABLE };
}

/** Standard Base64 of a text's UTF-8 bytes (btoa alone takes Latin-1 only). */
function base64OfText(text: string): string {
  let binary = "";
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

/**
 * The proof sent as `captcha`: Base64 of the JSON of algorithm, challenge,
 * number, salt and signature, in this order. The JSON is encoded as UTF-8, so
 * a salt or signature outside Latin-1 still makes a token.
 */
export function proofToken(challenge: Challenge, number: number): string {
  const { algorithm, salt, signature } = challenge;
  return base64OfText(JSON.stringify({ algorithm, challenge: challenge.challenge, number, salt, signature }));
}

function isChallenge(value: unknown): value is Challenge {
  if (value === null || typeof value !== "object") return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.algorithm === "string" &&
    typeof v.challenge === "string" &&
    typeof v.salt === "string" &&
    typeof v.signature === "string" &&
    typeof v.maxnumber === "number" &&
    Number.isSafeInteger(v.maxnumber) &&
    v.maxnumber >= 0
  );
}

export type ProofState = { status: "solving" } | { status: "ready"; token: string } | { status: "failed"; reason: string };

async function attempt(signal: AbortSignal): Promise<ProofState | null> {
  let answer: unknown;
  try {
    answer = await getRegistrationsChallenge.fetch({ signal });
  } catch (error) {
    return signal.aborted ? null : { status: "failed", reason: String(error) };
  }
  if (!isChallenge(answer)) return { status: "failed", reason: "captcha: the challenge is not usable" };
  const result = await solveChallenge(answer, signal);
  switch (result.kind) {
    case "aborted":
      return null;
    case "unsolvable":
      return { status: "failed", reason: result.message };
    case "solved":
      return { status: "ready", token: proofToken(answer, result.number) };
  }
}

/**
 * Fetches and solves a challenge when the page opens; `restart` aborts the
 * attempt that runs and starts another (after "Try again" and after every
 * failed registration). Leaving the page aborts; a result that arrives after
 * its attempt was aborted is dropped.
 */
export function useRegistrationProof(): { proof: ProofState; restart: () => void } {
  const [proof, setProof] = useState<ProofState>({ status: "solving" });
  const running = useRef<AbortController | null>(null);

  const start = useCallback(() => {
    running.current?.abort();
    const controller = new AbortController();
    running.current = controller;
    void attempt(controller.signal).then((result) => {
      if (result !== null && !controller.signal.aborted) setProof(result);
    });
  }, []);

  const restart = useCallback(() => {
    setProof({ status: "solving" });
    start();
  }, [start]);

  useEffect(() => {
    start();
    return () => running.current?.abort();
  }, [start]);

  return { proof, restart };
}
