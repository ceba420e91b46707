import { PICTURE_VALIDITY_MS, PictureAddressCache } from "./picture-cache";

function cacheWith(answer: (urls: string[]) => Promise<Record<string, string>>) {
  let now = 1_000;
  const asked: string[][] = [];
  const cache = new PictureAddressCache({
    lookup: (urls) => {
      asked.push(urls);
      return answer(urls);
    },
    display: async (address) => `shown:${address}`,
    now: () => now,
  });
  return { cache, asked, advance: (ms: number) => (now += ms) };
}

describe("picture address cache", () => {
  it("asks once for distinct web sources without a valid entry", async () => {
    const { cache, asked } = cacheWith(async () => ({ "https://a.example/1.png": "https://srv/api/v1/mail-images/1" }));
    await cache.request(["https://a.example/1.png", "HTTP://b.example/2.png", "https://a.example/1.png", "data:image/png;base64,AA", "cid:x", "/local.png"]);
    await cache.request(["https://a.example/1.png", "HTTP://b.example/2.png"]);
    expect(asked).toEqual([["https://a.example/1.png", "HTTP://b.example/2.png"]]);
    // Every source of the request has an answer: an address, or none.
    expect(cache.serverAddress("https://a.example/1.png")).toBe("https://srv/api/v1/mail-images/1");
    expect(cache.serverAddress("HTTP://b.example/2.png")).toBeNull();
  });

  it("asks for at most a hundred at a time and the rest on the next change", async () => {
    const { cache, asked } = cacheWith(async () => ({}));
    const sources = Array.from({ length: 130 }, (_, i) => `https://a.example/${i}.png`);
    await cache.request(sources);
    await cache.request(sources);
    expect(asked.map((urls) => urls.length)).toEqual([100, 30]);
  });

  it("forgets the sources of a failed lookup, so the next change asks again", async () => {
    let fail = true;
    const { cache, asked } = cacheWith(async () => {
      if (fail) throw new Error("offline");
      return { "https://a.example/1.png": "https://srv/p/1" };
    });
    await cache.request(["https://a.example/1.png"]);
    fail = false;
    await cache.request(["https://a.example/1.png"]);
    expect(asked).toHaveLength(2);
    expect(cache.serverAddress("https://a.example/1.png")).toBe("https://srv/p/1");
  });

  it("keeps an entry pending while its lookup runs and lets it expire after an hour", async () => {
    let release: (value: Record<string, string>) => void = () => {};
    const { cache, asked, advance } = cacheWith((urls) => (urls.length ? new Promise((resolve) => (release = resolve)) : Promise.resolve({})));
    const first = cache.request(["https://a.example/1.png"]);
    await cache.request(["https://a.example/1.png"]);
    expect(asked).toHaveLength(1);
    release({ "https://a.example/1.png": "https://srv/p/1" });
    await first;
    advance(PICTURE_VALIDITY_MS - 1);
    expect(cache.serverAddress("https://a.example/1.png")).toBe("https://srv/p/1");
    advance(1);
    expect(cache.serverAddress("https://a.example/1.png")).toBeNull();
    void cache.request(["https://a.example/1.png"]);
    expect(asked).toHaveLength(2);
  });

  it("tells every listener of a lookup and of a resolved display address", async () => {
    const { cache } = cacheWith(async () => ({ "https://a.example/1.png": "https://srv/p/1" }));
    const heard = vi.fn();
    const stop = cache.subscribe(heard);
    await cache.request(["https://a.example/1.png"]);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(cache.displayAddress("https://a.example/1.png")).toBeNull();
    await vi.waitFor(() => expect(cache.displayAddress("https://a.example/1.png")).toBe("shown:https://srv/p/1"));
    expect(heard).toHaveBeenCalledTimes(2);
    stop();
  });
});
