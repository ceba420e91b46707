import { fallbackTimeZones, filterTimeZones, offsetMinutes, timeZoneOption, timeZoneOptions } from "./time-zones";

const winter = Date.UTC(2026, 0, 15, 12, 0, 30);
const summer = Date.UTC(2026, 6, 15, 12, 0, 30);

describe("time-zone options", () => {
  it.each([
    ["Europe/Berlin", winter, "Europe/Berlin (UTC+01:00)"],
    ["Europe/Berlin", summer, "Europe/Berlin (UTC+02:00)"],
    ["America/New_York", winter, "America/New_York (UTC-05:00)"],
    ["Asia/Kolkata", summer, "Asia/Kolkata (UTC+05:30)"],
    ["America/St_Johns", winter, "America/St_Johns (UTC-03:30)"],
    ["UTC", summer, "UTC (UTC+00:00)"],
    ["Not/AZone", summer, "Not/AZone"],
  ])("%s at %i reads %s", (zone, instant, label) => {
    expect(timeZoneOption(zone, instant)).toEqual({ value: zone, label });
  });

  it("counts the offset at the whole minute whatever the seconds", () => {
    expect(offsetMinutes("Asia/Tokyo", Date.UTC(2026, 2, 1, 23, 59, 59, 999))).toBe(540);
  });

  it("uses the fallback list and says so when the browser lists no zones", () => {
    const { options, manual } = timeZoneOptions(undefined, winter, () => undefined);
    expect(manual).toBe(true);
    expect(options.map((option) => option.value)).toEqual(fallbackTimeZones);
  });

  it("adds a current zone the list lacks, once", () => {
    const listed = timeZoneOptions("Asia/Kolkata", winter, () => ["UTC", "Europe/Berlin"]);
    expect(listed.manual).toBe(false);
    expect(listed.options.map((option) => option.value)).toEqual(["UTC", "Europe/Berlin", "Asia/Kolkata"]);
    expect(timeZoneOptions("UTC", winter, () => ["UTC"]).options).toHaveLength(1);
  });

  it.each([
    ["new york", ["America/New_York"]],
    ["NEW_YORK", ["America/New_York"]],
    ["europe/", ["Europe/Berlin", "Europe/London"]],
    ["", ["America/New_York", "Europe/Berlin", "Europe/London"]],
    ["mars", []],
  ])("searching %j finds %j", (search, found) => {
    const options = ["America/New_York", "Europe/Berlin", "Europe/London"].map((zone) => timeZoneOption(zone, winter));
    expect(filterTimeZones(options, search).map((option) => option.value)).toEqual(found);
  });
});
