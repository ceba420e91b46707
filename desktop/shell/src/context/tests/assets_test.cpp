/*
 * Checks asset lookup, path fallbacks, content types, script hashes and the decode-once layer
 * against files read straight from disk. Most tests use the packed fixture table; the failure
 * cases build small tables by hand from freshly compressed streams, and a few run on the table
 * built into the program. The expected bytes and digests are computed here, apart from the code
 * under test, so a mistake in packing or hashing can't confirm itself. The DecodedAssets tests
 * also compare buffer addresses, not just contents, to prove that bytes are shared between
 * requests.
 */
#include "assets/assets.hpp"

#include <brotli/encode.h>
#include <sodium.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <thread>

namespace corvane::shell {
namespace testing {
// Packed from tests/fixture_dist by the test build.
const AssetTable& fixture_assets();
}  // namespace testing

namespace {

namespace fs = std::filesystem;
using testing::fixture_assets;

// Every file under the folder by its key ("/" and the relative path).
std::map<std::string, std::string> folder_files(const fs::path& folder) {
    // An ordered map, so that walking it gives the byte order of keys that the table is expected
    // to have.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        // Binary mode keeps line endings as they are on Windows; a translated file would differ
        // from the packed bytes in size and digest.
        std::ifstream in(entry.path(), std::ios::binary);
        // generic_string writes forward slashes on each platform, so a nested file gets a key such
        // as "/docs/index.html" on Windows too.
        files["/" + fs::relative(entry.path(), folder).generic_string()] =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
}

std::map<std::string, std::string> fixture_files() { return folder_files(CORVANE_FIXTURE_DIST); }

// Computed here rather than with the library's helper.
std::string sha256_source(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The 32 digest bytes take 44 base64 characters with padding, plus the closing zero: 45, which
    // fits. The original variant, with '+', '/' and '=', matches the form of the digests expected
    // below.
    char text[64];
    sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(text) + "'";
}

// Compresses the text into a stream for the hand-built tables. The check is an EXPECT because an
// ASSERT can't be used in a function that returns a value.
std::vector<std::uint8_t> brotli(std::string_view raw) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
    // size goes in as the room available and comes back as the length written, which the resize
    // below cuts the buffer to.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                      reinterpret_cast<const std::uint8_t*>(raw.data()), &size, out.data()));
    out.resize(size);
    return out;
}

TEST(AssetTable, HoldsEveryFixtureFileCompressedUnderItsKey) {
    auto files = fixture_files();
    const AssetTable& table = fixture_assets();
    // This has to stop the test on a mismatch, since the loop indexes the entries by a counter
    // that runs over the files.
    ASSERT_EQ(table.entries().size(), files.size());
    std::size_t i = 0;
    for (const auto& [key, bytes] : files) {  // std::map: byte order, as the table
        const AssetEntry& entry = table.entries()[i++];
        EXPECT_EQ(entry.key, key);
        EXPECT_EQ(entry.raw_size, bytes.size()) << key;
        EXPECT_GT(entry.size, 0u) << key;  // stored as a Brotli stream, even when empty
        auto content = table.get(key);
        ASSERT_TRUE(content.has_value()) << key;
        EXPECT_EQ(*content, bytes) << key;
    }
    // Lookup is by exact key.
    for (std::string_view key : {"index.html", "/INDEX.HTML", "/index.html ", "/assets/", "/", ""})
        EXPECT_FALSE(table.get(key).has_value()) << key;
}

TEST(AssetTable, ScriptHashesAreTheSha256OfServedScripts) {
    const AssetTable& table = fixture_assets();
    std::vector<std::string> expected;
    for (const AssetEntry& entry : table.entries()) {
        std::string_view key = entry.key;
        if (!key.ends_with(".js") && !key.ends_with(".mjs")) continue;
        // The digest is taken over the served body, the bytes a browser would hash, and not over
        // the stored stream.
        AssetResponse response = table.serve(key);
        ASSERT_EQ(response.key, key);
        expected.push_back(sha256_source(response.body));
    }
    // The listed hashes are compared in order, so they must be sorted by their text and not by the
    // key of their script.
    std::sort(expected.begin(), expected.end());
    // A fixed count guards against a pass in which neither side found a script.
    ASSERT_EQ(expected.size(), 4u);
    std::vector<std::string> listed(table.script_hashes().begin(), table.script_hashes().end());
    EXPECT_EQ(listed, expected);
    // The empty script has the well-known digest of no bytes.
    EXPECT_NE(std::find(listed.begin(), listed.end(), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"),
              listed.end());
    EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

// Compares the whole map, so a page without inline scripts must still be listed, with an empty
// list; a page left out fails the test.
TEST(AssetTable, InlineScriptHashesPerPage) {
    std::map<std::string, std::vector<std::string>> pages;
    for (const PageScriptHashes& page : fixture_assets().inline_hashes())
        pages[std::string(page.page)] = std::vector<std::string>(page.hashes.begin(), page.hashes.end());
    // Each digest covers the exact script text. The second script has a greater-than sign inside a
    // string, so a scanner that ended the script there would produce another hash.
    std::vector<std::string> inline_page{sha256_source("window.a = 1;"), sha256_source("console.log(\"b > c\");")};
    std::sort(inline_page.begin(), inline_page.end());
    std::map<std::string, std::vector<std::string>> expected{
        {"/about.html", {}}, {"/docs/index.html", {}}, {"/index.html", {}}, {"/inline.html", inline_page}};
    EXPECT_EQ(pages, expected);
}

// A path is tried as a file, then as a page or folder, and otherwise ends at the start page:
// "/about" gives "/about.html", "/docs" gives "/docs/index.html", "/settings/people" gives
// "/index.html". Queries and fragments are dropped, and "%20" is decoded before the lookup.
TEST(AssetServe, FallbacksEndAtTheStartPage) {
    auto files = fixture_files();
    struct Case {
        std::string_view path;
        std::string_view key;
    };
    // A missing script also gets the start page with status 200, not an error, and so do paths
    // with parent-folder steps, plain or percent-encoded.
    const Case cases[] = {
        {"/index.html", "/index.html"},
        {"index.html", "/index.html"},
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/settings/people", "/index.html"},
        {"/settings/people/", "/index.html"},
        {"updater?mode=offer", "/index.html"},
        {"/updater?mode=progress#top", "/index.html"},
        {"/about", "/about.html"},
        {"/about?x=1", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/assets/index-AbCd1234.js", "/assets/index-AbCd1234.js"},
        {"/assets/index-AbCd1234.js?v=2", "/assets/index-AbCd1234.js"},
        {"/assets/with%20space.txt", "/assets/with space.txt"},
        {"/assets/missing-00000000.js", "/index.html"},
        {"/../index.html", "/index.html"},
        {"/%2e%2e/etc/passwd", "/index.html"},
    };
    for (const Case& c : cases) {
        AssetResponse response = fixture_assets().serve(c.path);
        EXPECT_EQ(response.status, 200) << c.path;
        EXPECT_EQ(response.key, c.key) << c.path;
        // at throws for an unknown key, so a case naming a file the fixture lacks fails instead of
        // comparing with an empty text.
        EXPECT_EQ(response.body, files.at(std::string(c.key))) << c.path;
        EXPECT_EQ(response.page, c.key.ends_with(".html")) << c.path;
    }
}

TEST(AssetServe, ContentTypesByExtension) {
    struct Case {
        std::string_view key;
        std::string_view type;
    };
    const Case cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-AbCd1234.js", "text/javascript"},
        {"/assets/pdf.worker-Mn0pQr1s.mjs", "text/javascript"},
        {"/assets/index-Qw3rTy56.css", "text/css"},
        {"/assets/geist-latin-Ab12Cd34.woff2", "font/woff2"},
        {"/assets/liberation-sans-Ef56Gh78.ttf", "font/ttf"},
        {"/favicon.png", "image/png"},
        {"/assets/LOGO-UPPER00.PNG", "image/png"},
        {"/assets/logo-Ij90Kl12.webp", "image/webp"},
        {"/icons.svg", "image/svg+xml"},
        {"/favicon.ico", "image/vnd.microsoft.icon"},
        {"/manifest.json", "application/json"},
        {"/assets/with space.txt", "text/plain"},
        {"/README", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        // A key absent from the fixture would fall back to the start page and its "text/html", so
        // for the other types this also shows that the file is there.
        EXPECT_EQ(fixture_assets().serve(c.key).content_type, c.type) << c.key;
        EXPECT_EQ(content_type_for(c.key), c.type) << c.key;
    }
    EXPECT_EQ(content_type_for("/a.b/file"), "application/octet-stream");  // a dot in a folder name only
    EXPECT_EQ(content_type_for("/file.unknown"), "application/octet-stream");
}

TEST(AssetServe, TableWithoutStartPageAnswers500PlainText) {
    // The entry below is given the address of these bytes, so they must exist for as long as the
    // table is read. Its last field, 6, is the length of the uncompressed text.
    static const auto packed = brotli("body{}");
    const AssetEntry entries[] = {{"/style.css", packed.data(), packed.size(), 6}};
    AssetTable table(entries, {}, {});
    EXPECT_EQ(table.serve("/style.css").body, "body{}");
    // With no start page the fallback has nowhere to end. The answer is then a 500 with a readable
    // message, not marked as a page.
    for (std::string_view path : {"/", "/index.html", "/settings"}) {
        AssetResponse response = table.serve(path);
        EXPECT_EQ(response.status, 500) << path;
        EXPECT_EQ(response.content_type, "text/plain");
        EXPECT_FALSE(response.body.empty());
        EXPECT_FALSE(response.page);
    }
    AssetTable empty({}, {}, {});
    EXPECT_EQ(empty.serve("/").status, 500);
}

// A file that exists but doesn't decode to its recorded size must answer 500. It must not fall
// back to the start page as a missing file does, or a broken script would arrive as a page with
// status 200.
TEST(AssetServe, DamagedStreamIsNeverServedAsContent) {
    auto packed = brotli("<!doctype html><title>x</title>");
    std::vector<std::uint8_t> truncated(packed.begin(), packed.end() - 2);
    // The text is 31 bytes long. The first three entries share one intact stream and differ only
    // in the recorded size, which has to be an exact match.
    const AssetEntry entries[] = {
        {"/index.html", packed.data(), packed.size(), 31},
        {"/longer.js", packed.data(), packed.size(), 20},  // decodes to more than recorded
        {"/short.js", packed.data(), packed.size(), 40},   // decodes to less than recorded
        {"/truncated.js", truncated.data(), truncated.size(), 31},
    };
    AssetTable table(entries, {}, {});
    // The control case: the same stream decodes under its true size, so the failures below come
    // from the wrong sizes and the cut.
    ASSERT_TRUE(table.get("/index.html").has_value());
    for (std::string_view key : {"/longer.js", "/short.js", "/truncated.js"}) {
        EXPECT_FALSE(table.get(key).has_value()) << key;
        AssetResponse response = table.serve(key);
        EXPECT_EQ(response.status, 500) << key;
        EXPECT_EQ(response.content_type, "text/plain") << key;
    }
}

// The table built into the program from the web build (or the fallback
// start page when there is none yet).
TEST(EmbeddedAssets, StartPageLoadsNothingFromOutsideTheTable) {
    const AssetTable& table = embedded_assets();
    ASSERT_FALSE(table.entries().empty());
    EXPECT_TRUE(std::is_sorted(table.entries().begin(), table.entries().end(),
                               [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; }));
    for (const AssetEntry& entry : table.entries()) EXPECT_TRUE(entry.key.starts_with("/")) << entry.key;

    AssetResponse start = serve("/settings/people");
    ASSERT_EQ(start.status, 200);
    EXPECT_EQ(start.key, "/index.html");
    EXPECT_EQ(start.content_type, "text/html");
    EXPECT_NE(start.body.find("<title>Brindlecast</title>"), std::string::npos);
    EXPECT_NE(start.body.find("id=\"root\""), std::string::npos);
    EXPECT_EQ(asset("/index.html"), start.body);

    // No inline script on the start page.
    bool listed = false;
    for (const PageScriptHashes& page : table.inline_hashes()) {
        if (page.page != "/index.html") continue;
        // Without this flag the loop would also pass when the start page has no entry at all.
        listed = true;
        EXPECT_TRUE(page.hashes.empty());
    }
    EXPECT_TRUE(listed);

    // Every script and style sheet the page loads is a file of the table.
    std::regex script(R"re(<script\b[^>]*\bsrc="([^"]*)")re");
    // Takes the whole tag by its rel value; href is searched for separately, because it may stand
    // before or after rel.
    std::regex link(R"re(<link\b[^>]*\brel="(?:stylesheet|modulepreload)"[^>]*>)re");
    std::regex href(R"re(\bhref="([^"]*)")re");
    std::vector<std::string> loaded;
    for (std::sregex_iterator it(start.body.begin(), start.body.end(), script), end; it != end; ++it)
        loaded.push_back((*it)[1]);
    for (std::sregex_iterator it(start.body.begin(), start.body.end(), link), end; it != end; ++it) {
        std::smatch m;
        // The match refers into the string it searched, so the tag needs a named copy that lives
        // until the address is taken from it.
        std::string tag = (*it)[0];
        if (std::regex_search(tag, m, href)) loaded.push_back(m[1]);
    }
    // Keys begin with a slash, so a relative address in the page fails here as well as a missing
    // file.
    for (const std::string& key : loaded) EXPECT_NE(table.find(key), nullptr) << key;
    // No reference leaves the application's own origin.
    EXPECT_EQ(start.body.find("src=\"http"), std::string::npos);
    EXPECT_EQ(start.body.find("href=\"http"), std::string::npos);

    std::size_t scripts = 0;
    for (const AssetEntry& entry : table.entries())
        if (entry.key.ends_with(".js") || entry.key.ends_with(".mjs")) ++scripts;
    // Counted per file, so two scripts with the same bytes still need two entries.
    EXPECT_EQ(table.script_hashes().size(), scripts);
}

// ---------------------------------------------------------------- decoded once

// Serving every file twice: the bytes are the built file's both times, the
// second time shares the first time's bytes, and each file was decoded once.
void serve_every_file_twice(const AssetTable& table, const std::map<std::string, std::string>& files) {
    DecodedAssets decoded(table);
    ASSERT_EQ(table.entries().size(), files.size());
    // ready only reports what is already decoded. If asking started a decode, one of these calls
    // or the count below would show it.
    for (const auto& [key, bytes] : files) EXPECT_FALSE(decoded.ready(key).has_value()) << key;
    // Holding these pointers keeps the first buffers alive, so an equal address later means the
    // same buffer and not a new one placed where an old one was freed.
    std::map<std::string, std::shared_ptr<const std::string>> first;
    for (const auto& [key, bytes] : files) {
        ServedAsset served = decoded.serve(key);
        ASSERT_EQ(served.status, 200) << key;
        EXPECT_EQ(served.key, key);
        EXPECT_TRUE(served.bytes() == bytes) << key;
        first[key] = served.body;
    }
    EXPECT_EQ(decoded.decodes(), files.size());
    for (const auto& [key, bytes] : files) {
        auto again = decoded.ready(key);
        ASSERT_TRUE(again.has_value()) << key;
        EXPECT_TRUE(again->bytes() == bytes) << key;
        // Compares the addresses held by the two pointers; the contents were compared on the line
        // before.
        EXPECT_EQ(again->body, first[key]) << key;
        EXPECT_EQ(decoded.serve(key).body, first[key]) << key;
    }
    EXPECT_EQ(decoded.decodes(), files.size()) << "nothing was decoded a second time";
}

TEST(DecodedAssets, EveryFixtureFileServedTwiceIsTheBuiltFile) {
    serve_every_file_twice(fixture_assets(), fixture_files());
}

// The program's own table against the folder it was packed from.
TEST(DecodedAssets, EveryEmbeddedFileServedTwiceIsTheBuiltFile) {
    // The folder must still be as it was when packed; a web build with other contents fails here
    // until the table is packed again.
    serve_every_file_twice(embedded_assets(), folder_files(CORVANE_PACKED_WEB_DIR));
}

// Decoding once changes nothing of what a request is answered with.
TEST(DecodedAssets, AnswersAsTheTableDoes) {
    const AssetTable& table = fixture_assets();
    DecodedAssets decoded(table);
    for (std::string_view path : {"/index.html", "/", "", "about", "/about", "/docs", "/docs/", "/settings/people",
                                  "/updater?mode=manual", "/assets/index-AbCd1234.js",
                                  "/assets/with%20space.txt", "/assets/index-Qw3rTy56.css#x", "/icons.svg"}) {
        AssetResponse expected = table.serve(path);
        // The second round is answered from kept bytes. Several paths lead to one file, so for "/"
        // even the first round finds the start page already decoded.
        for (int round = 0; round < 2; ++round) {
            ServedAsset served = decoded.serve(path);
            EXPECT_EQ(served.status, expected.status) << path;
            EXPECT_EQ(served.content_type, expected.content_type) << path;
            EXPECT_EQ(served.key, expected.key) << path;
            EXPECT_EQ(served.page, expected.page) << path;
            EXPECT_TRUE(served.bytes() == expected.body) << path;
        }
    }
}

TEST(DecodedAssets, DamagedStreamsAndAMissingStartPageAnswer500) {
    std::string raw = "console.log(1)";
    auto packed = brotli(raw);
    // The recorded size is 15 for a text of 14 bytes, so decoding comes out one byte short and is
    // rejected.
    const AssetEntry damaged[] = {{"/index.html", packed.data(), packed.size(), raw.size() + 1}};
    const AssetTable damaged_table(damaged, {}, {});
    DecodedAssets broken(damaged_table);
    ServedAsset served = broken.serve("/index.html");
    EXPECT_EQ(served.status, 500);
    EXPECT_EQ(served.content_type, "text/plain");
    EXPECT_FALSE(served.bytes().empty());
    // "/x" falls back to the start page, whose decode failed in the serve call above. That call
    // has to come first: ready returns a value here only because the failure was remembered.
    EXPECT_EQ(broken.ready("/x")->status, 500) << "decoded once, damaged for good";

    const AssetTable empty_table({}, {}, {});
    DecodedAssets empty(empty_table);
    auto none = empty.ready("/");
    ASSERT_TRUE(none.has_value()) << "no file to decode, so it is ready at once";
    EXPECT_EQ(none->status, 500);
    EXPECT_EQ(empty.decodes(), 0u);
}

// Threads that want the same files at once get the same bytes, decoded once.
TEST(DecodedAssets, ConcurrentRequestsDecodeEachFileOnce) {
    const AssetTable& table = fixture_assets();
    DecodedAssets decoded(table);
    constexpr int kThreads = 8;
    // Sized before a thread starts, so the outer vector doesn't move while threads run. Each
    // thread appends to its own element, which is why no lock is needed.
    std::vector<std::vector<std::shared_ptr<const std::string>>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            for (const AssetEntry& entry : table.entries()) seen[t].push_back(decoded.serve(entry.key).body);
        });
    }
    // Decoding ahead competes with the serving threads for the same files, and the count must
    // still come to one decode per file.
    std::thread ahead([&] { decoded.decode_all(); });
    for (auto& thread : threads) thread.join();
    ahead.join();
    EXPECT_EQ(decoded.decodes(), table.entries().size());
    // Compares pointers position by position. This works because the threads walk the entries in
    // the same order, and it holds only if they all received the same buffers.
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
}

}  // namespace
}  // namespace corvane::shell
