import { limits, megabyte, megabytesOf, settingsBody, wholeIn, withDefaults } from "./settings";

describe("mail limits", () => {
  it.each([
    [10_000_000, 10],
    [25 * megabyte, 25],
    [1_572_864, 2],
    [1_048_575, 1],
  ])("%i bytes show as %i MB", (bytes, shown) => {
    expect(megabytesOf(bytes)).toBe(shown);
  });

  it.each([
    ["1", limits.megabytes, 1],
    ["50", limits.megabytes, 50],
    ["0", limits.megabytes, undefined],
    ["51", limits.megabytes, undefined],
    ["10.5", limits.megabytes, undefined],
    ["1e1", limits.megabytes, undefined],
    ["", limits.megabytes, undefined],
    ["-3", limits.megabytes, undefined],
    ["90", limits.days, 90],
    ["91", limits.days, undefined],
  ] as const)("%j within %j is %s", (text, range, value) => {
    expect(wholeIn(text, range)).toBe(value);
  });

  it("fills the documented defaults of an empty record", () => {
    expect(withDefaults({})).toEqual({
      timezone: "Europe/Berlin",
      remote_images: "ask",
      max_message_bytes: 25 * megabyte,
      shared_file_days: 14,
      ai_enabled: false,
      legal_check_enabled: false,
    });
  });
});

describe("settingsBody", () => {
  it.each([
    [{ form: "main", timezone: "Asia/Tokyo", remoteImages: "never" }, { timezone: "Asia/Tokyo", remote_images: "never" }],
    [
      { form: "limits", megabytes: 10, days: 30 },
      { timezone: "Europe/Paris", max_message_bytes: 10_485_760, shared_file_days: 30 },
    ],
    [{ form: "ai", enabled: true }, { timezone: "Europe/Paris", ai_enabled: true }],
    [{ form: "legalCheck", enabled: false }, { timezone: "Europe/Paris", legal_check_enabled: false }],
  ] as const)("%j sends only its own fields and the saved zone", (change, body) => {
    expect(settingsBody("Europe/Paris", change)).toStrictEqual(body);
  });
});
