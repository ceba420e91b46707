// How a signature starts, for both the plain-text splitter and the HTML folds.

const SIGN_OFF =
  /^(?:(?:с уважением|с наилучшими пожеланиями|best regards|kind regards|mit freundlichen grüßen)[,!.]?(?:\s|$)|sent from my iphone|sent from my ipad|отправлено с iphone|отправлено с ipad)/iu;

/** Whether a line starts a signature: "-- " as the whole line, or a sign-off phrase at its start. */
export function startsLikeSignature(line: string): boolean {
  if (line === "-- ") return true;
  return SIGN_OFF.test(line.trimStart());
}
