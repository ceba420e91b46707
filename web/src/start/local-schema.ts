// The version of this device's local-storage layout. A layout newer than the
// one this build knows (a downgrade) resets what the older build cannot read.

const schemaKey = "corvane.local-schema";
const currentSchema = 1;

/**
 * Reads the stored layout version (absent counts as 0); calls `reset` when it
 * is newer than this build's, and stores this build's version whenever it is
 * not exactly that. Storage failures are ignored.
 */
export function checkLocalSchema(reset: () => void): void {
  try {
    const stored = window.localStorage.getItem(schemaKey);
    const version = stored === null ? 0 : Number(stored);
    if (version > currentSchema) reset();
    if (version !== currentSchema) window.localStorage.setItem(schemaKey, String(currentSchema));
  } catch {
    // Without storage there is no layout to check.
  }
}
