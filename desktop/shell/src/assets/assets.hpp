#pragma once
// The web application embedded in the program: every file of the web build,
// Brotli-compressed at build time into a table sorted by key, with the
// SHA-256 hashes of its scripts. The application scheme serves requests from
// this table; nothing is read from disk.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell {

// One embedded file.
struct AssetEntry {
    // The file's path in the web build with a leading "/" ("/index.html",
    // "/assets/index-AbCd1234.js").
    std::string_view key;
    // The file's content as one Brotli stream.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // Length of the decompressed content.
    std::size_t raw_size = 0;
};

// The hashes of the inline scripts of one page.
struct PageScriptHashes {
    std::string_view page;
    std::span<const std::string_view> hashes;
};

// What the application scheme answers for one request.
struct AssetResponse {
    int status = 200;
    // A MIME type without parameters ("text/html", "text/javascript").
    std::string content_type;
    std::string body;
    // The key that was served; empty for the 500 answer.
    std::string key;
    // True for HTML pages: these carry the Content-Security-Policy header.
    bool page = false;
};

inline constexpr std::string_view kStartPageKey = "/index.html";

// A generated table (see tools/asset_packer.cpp). Entries are sorted by key
// in byte order; script hashes are sorted by their text.
class AssetTable {
public:
    constexpr AssetTable(std::span<const AssetEntry> entries, std::span<const std::string_view> script_hashes,
                         std::span<const PageScriptHashes> inline_hashes)
        : entries_(entries), script_hashes_(script_hashes), inline_hashes_(inline_hashes) {}

    std::span<const AssetEntry> entries() const { return entries_; }
    // "'sha256-<base64>'" of each decompressed ".js" and ".mjs" file, sorted.
    std::span<const std::string_view> script_hashes() const { return script_hashes_; }
    // One entry per HTML page with the hashes of its inline scripts.
    std::span<const PageScriptHashes> inline_hashes() const { return inline_hashes_; }

    // The entry with exactly this key, or null.
    const AssetEntry* find(std::string_view key) const;
    // The decompressed content of the file with exactly this key; nothing
    // when there is no such file (or its stream is damaged).
    std::optional<std::string> get(std::string_view key) const;
    // Answers a request path of the application scheme: the path itself,
    // then with ".html" appended, then with "/index.html" appended, and
    // finally the start page. A query or fragment is ignored and the path is
    // percent-decoded; a path without a leading "/" gets one. Only a table
    // without a start page answers 500 with a plain-text message.
    AssetResponse serve(std::string_view path) const;

private:
    std::span<const AssetEntry> entries_;
    std::span<const std::string_view> script_hashes_;
    std::span<const PageScriptHashes> inline_hashes_;
};

// What the application scheme answers for one request, from decoded bytes
// that are shared rather than copied.
struct ServedAsset {
    int status = 200;
    std::string_view content_type;  // a MIME type without parameters
    // Null only for the 500 answer, whose text is in error.
    std::shared_ptr<const std::string> body;
    std::string error;
    std::string_view key;  // the key that was served; empty for the 500 answer
    bool page = false;     // an HTML page: it carries the Content-Security-Policy header

    std::string_view bytes() const { return body ? std::string_view(*body) : std::string_view(error); }
};

// The files of a table, each decoded at most once and then kept: the same
// request answers with the same bytes, shared, for the rest of the run. Safe
// to use from any number of threads; a file that two threads want at once is
// decoded by one of them while the other waits.
class DecodedAssets {
public:
    // The table must outlive this object.
    explicit DecodedAssets(const AssetTable& table);
    DecodedAssets(const DecodedAssets&) = delete;
    DecodedAssets& operator=(const DecodedAssets&) = delete;

    const AssetTable& table() const { return table_; }

    // The entry a request path is answered from (the fall-backs of
    // AssetTable::serve); null when the table has no start page.
    const AssetEntry* resolve(std::string_view path) const;
    // The answer when it needs no decoding (its file is decoded already, or
    // the answer is the 500 one), else nothing. Never decodes, so the event
    // loop may call it.
    std::optional<ServedAsset> ready(std::string_view path) const;
    // The answer, decoding its file first when that has not happened yet.
    ServedAsset serve(std::string_view path);
    // Decodes every file that is not decoded yet.
    void decode_all();

    // How many files have been decoded so far.
    std::size_t decodes() const { return decodes_.load(); }

private:
    struct Slot {
        std::once_flag once;
        std::atomic<bool> done{false};
        std::shared_ptr<const std::string> bytes;  // null when the stream is damaged
    };
    std::size_t index_of(const AssetEntry& entry) const;
    const Slot& decoded(std::size_t index);
    ServedAsset answer(const AssetEntry* entry, const Slot* slot) const;

    const AssetTable& table_;
    std::unique_ptr<Slot[]> slots_;
    std::atomic<std::size_t> decodes_{0};
};

// The table compiled into the program from the web build.
const AssetTable& embedded_assets();

// Shorthands over embedded_assets().
std::optional<std::string> asset(std::string_view key);
AssetResponse serve(std::string_view path);

// The MIME type for a key by its extension (case-insensitive);
// "application/octet-stream" when the extension is unknown.
std::string_view content_type_for(std::string_view key);

// The content-security-policy source text "'sha256-<base64>'" of the bytes.
std::string script_hash_source(std::string_view bytes);

// Brotli decompression of one stream whose decompressed length is known.
std::optional<std::string> decompress(std::span<const std::uint8_t> stream, std::size_t raw_size);

}  // namespace corvane::shell
