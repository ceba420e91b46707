import { linkTokenOf } from "./link-token";
import { BATCH_SIZE, UNSOLVABLE, proofToken, sha256Hex, solveChallenge, type Challenge } from "./proof";
import { firstLabel, looksLikeEmail, passwordLongEnough, requestLanguage } from "./rules";
import { slugFromCompany, slugProblem } from "./slug";

describe("slugFromCompany", () => {
  it.each([
    ["umlauts and a legal form", "Müller & Söhne GmbH", "mueller-soehne"],
    ["ß", "Straßenbau Weiß KG", "strassenbau-weiss"],
    ["Cyrillic with a legal form", "ООО Ромашка", "romashka"],
    ["Cyrillic legal form in capitals, ё, щ, ь", "ЗАО «Щёлковский хлеб»", "schelkovskiy-hleb"],
    ["accents keep their base letter", "Café Zoë", "cafe-zoe"],
    ["only legal forms", "GmbH & Co. KG", "co"],
    ["only legal forms, nothing left", "Ltd. LLC Inc", ""],
    ["decomposed umlaut", "Mu\u0308ller AG", "mueller"],
    ["decomposed accent", "Cafe\u0301 Noir", "cafe-noir"],
    ["digits stay, punctuation splits", "24/7 Service-Desk!", "24-7-service-desk"],
    ["letters with no Latin form fall away", "東京 Trading", "trading"],
    ["cut at 40 characters", "a".repeat(45), "a".repeat(40)],
    ["a hyphen at the cut is removed", `${"b".repeat(39)} second`, "b".repeat(39)],
  ])("%s: %s gives %s", (_name, company, slug) => {
    expect(slugFromCompany(company)).toBe(slug);
  });
});

describe("slugProblem", () => {
  it.each([
    ["northwind", null],
    ["abc", null],
    ["a1-b2", null],
    ["ab", "length"],
    ["", "length"],
    ["a".repeat(40), null],
    // Too long is found before the characters are looked at.
    [`${"A".repeat(40)}!`, "length"],
    ["Northwind", "characters"],
    ["north_wind", "characters"],
    ["müller", "characters"],
    ["-north", "hyphens"],
    ["north-", "hyphens"],
    ["north--wind", "hyphens"],
    ["--", "length"],
    ["admin", "reserved"],
    ["corvane", "reserved"],
    ["www", "reserved"],
    ["webmail", "reserved"],
    ["admins", null],
  ])("%j: %s", (slug, problem) => {
    expect(slugProblem(slug)).toBe(problem);
  });
});

describe("linkTokenOf", () => {
  const hex = "0123456789abcdef".repeat(4);
  it.each([
    ["64 lower-case digits", `#${hex}`, hex],
    ["upper case, lower-cased", `#${hex.toUpperCase()}`, hex],
    ["without the #", hex, hex],
    ["white space around", `#  ${hex} `, hex],
    ["63 digits", `#${hex.slice(1)}`, null],
    ["65 digits", `#${hex}0`, null],
    ["a letter after f", `#${hex.slice(1)}g`, null],
    ["a second #", `##${hex}`, null],
    ["empty", "", null],
    ["only #", "#", null],
  ])("%s", (_name, fragment, token) => {
    expect(linkTokenOf(fragment)).toBe(token);
  });
});

describe("small rules", () => {
  it.each([
    ["ann@northwind.test", true],
    ["  ann@northwind.test ", true],
    ["a@b", true],
    ["ann@", false],
    ["@northwind.test", false],
    ["ann northwind@test", false],
    ["ann@@northwind.test", false],
    ["", false],
  ])("looksLikeEmail(%j) is %s", (text, ok) => {
    expect(looksLikeEmail(text)).toBe(ok);
  });

  it.each([
    ["a".repeat(11), false],
    ["a".repeat(12), true],
    [" ".repeat(12), true],
  ])("passwordLongEnough(%j) is %s", (password, ok) => {
    expect(passwordLongEnough(password)).toBe(ok);
  });

  it.each([
    ["en", "en"],
    ["de", "de"],
    ["ru", "ru"],
    ["fr", "ru"],
  ])("the request language for %s is %s", (language, sent) => {
    expect(requestLanguage(language)).toBe(sent);
  });

  it.each([
    ["northwind.corvane.example", "northwind"],
    ["localhost", "localhost"],
    ["127.0.0.1", "127"],
  ])("the first label of %s is %s", (host, label) => {
    expect(firstLabel(host)).toBe(label);
  });
});

async function challengeFor(number: number, maxnumber: number, salt = "salt-1."): Promise<Challenge> {
  return { algorithm: "SHA-256", challenge: await sha256Hex(`${salt}${number}`), maxnumber, salt, signature: "sig" };
}

describe("solveChallenge", () => {
  it.each([
    ["at 0", 0, 2000],
    ["at the last of the first batch", BATCH_SIZE - 1, 2000],
    ["at the first of the second batch", BATCH_SIZE, 2000],
    ["at the maximum", 1234, 1234],
    ["at a maximum on a batch boundary", 1000, 1000],
  ])("finds the number %s", async (_name, number, maxnumber) => {
    const result = await solveChallenge(await challengeFor(number, maxnumber), new AbortController().signal);
    expect(result).toEqual({ kind: "solved", number });
  });

  it("tries every number up to the maximum, in batches that yield to the event loop, then gives up", async () => {
    const tried: number[] = [];
    let turns = 0;
    const timer = setInterval(() => (turns += 1), 0);
    const digest = async (text: string) => {
      tried.push(Number(text.slice("salt-1.".length)));
      return "0".repeat(64);
    };
    const result = await solveChallenge(await challengeFor(0, 1200), new AbortController().signal, digest);
    clearInterval(timer);
    expect(result).toEqual({ kind: "unsolvable", message: UNSOLVABLE });
    expect(tried).toEqual(Array.from({ length: 1201 }, (_, n) => n));
    expect(turns).toBeGreaterThan(0);
  });

  it("a number just past the maximum is not tried", async () => {
    const result = await solveChallenge(await challengeFor(1001, 1000), new AbortController().signal);
    expect(result.kind).toBe("unsolvable");
  });

  it("stops before the next batch once aborted", async () => {
    const controller = new AbortController();
    let tried = 0;
    const digest = async () => {
      tried += 1;
      if (tried === 10) controller.abort();
      return "0".repeat(64);
    };
    const result = await solveChallenge(await challengeFor(0, 100_000), controller.signal, digest);
    expect(result).toEqual({ kind: "aborted" });
    expect(tried).toBe(BATCH_SIZE);
  });

  it("digests the UTF-8 bytes as SHA-256", async () => {
    expect(await sha256Hex("abc")).toBe("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  });

  it("uses SHA-256 over UTF-8 whatever the algorithm says", async () => {
    const challenge = { ...(await challengeFor(7, 10, "sälz-")), algorithm: "SHA-512" };
    expect(await solveChallenge(challenge, new AbortController().signal)).toEqual({ kind: "solved", number: 7 });
  });
});

describe("proofToken", () => {
  const decode = (token: string) => new TextDecoder().decode(Uint8Array.from(atob(token), (char) => char.charCodeAt(0)));

  it("is Base64 of the JSON of algorithm, challenge, number, salt and signature, in this order", () => {
    const token = proofToken({ signature: "sig", salt: "s", maxnumber: 9, challenge: "c0ffee", algorithm: "SHA-256" }, 5);
    expect(decode(token)).toBe('{"algorithm":"SHA-256","challenge":"c0ffee","number":5,"salt":"s","signature":"sig"}');
  });

  it("encodes a salt or signature outside Latin-1 as UTF-8", () => {
    const token = proofToken({ algorithm: "SHA-256", challenge: "c", maxnumber: 1, salt: "соль", signature: "✓" }, 0);
    expect(JSON.parse(decode(token))).toMatchObject({ salt: "соль", signature: "✓" });
  });
});
