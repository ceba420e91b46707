/*
 * Answers request paths and exact keys from a sorted table of Brotli-compressed files. A path is
 * turned into a key, entry_for picks the entry through its fall-backs, and decompress unpacks it,
 * checking the recorded length. AssetTable unpacks again on every call, while DecodedAssets keeps
 * one slot per table entry, at the same index, and fills it at most once. A caller that must not
 * wait asks ready first and turns to serve, which may decode, when ready has nothing.
 */
#include "assets/assets.hpp"

#include "corvane/url.hpp"

#include <brotli/decode.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace corvane::shell {

namespace {

// The extension is stored without its dot, as content_type_for cuts it off.
struct TypeByExtension {
    std::string_view extension;
    std::string_view type;
};

// Searched from the top, first match wins. The array size must equal the number of rows: a surplus
// row would have an empty extension and give a key ending in "." an empty type.
constexpr std::array<TypeByExtension, 24> kTypes{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain"},
    {"xml", "application/xml"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"webp", "image/webp"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"avif", "image/avif"},
    {"ico", "image/vnd.microsoft.icon"},
    {"pdf", "application/pdf"},
}};

bool iequals(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal reads as many characters from b as a has. The
    // casts are needed since std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The key a request path names: no query or fragment, percent-decoded, with
// a leading "/".
std::string request_key(std::string_view path) {
    // Cut before decoding, so that an encoded "?" stays part of the name: "/a%3Fb?x=1" becomes
    // "/a%3Fb" and then "/a?b".
    std::size_t end = path.find_first_of("?#");
    if (end != std::string_view::npos) path = path.substr(0, end);
    std::string key = url::percent_decode(path);
    // An empty path becomes "/", so the key is never empty and entry_for may call back() on it.
    if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
    return key;
}

// The type and the page flag come from the entry's key, not from the requested path, so a
// client-side route answered with "/index.html" is still served as "text/html".
AssetResponse answer(const AssetEntry& entry) {
    AssetResponse response;
    auto body = decompress({entry.data, entry.size}, entry.raw_size);
    if (!body) {
        response.status = 500;
        response.content_type = "text/plain";
        response.body = "the embedded file " + std::string(entry.key) + " cannot be decompressed";
        return response;
    }
    response.body = std::move(*body);
    response.key = std::string(entry.key);
    response.content_type = std::string(content_type_for(entry.key));
    response.page = response.content_type == "text/html";
    return response;
}

}  // namespace

const AssetEntry* AssetTable::find(std::string_view key) const {
    // The binary search relies on the entries being sorted by key in byte order; in an unsorted
    // table it could miss keys that are there. The result points into the table's own array, which
    // DecodedAssets::index_of depends on.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
    // lower_bound gives the first key not less than the wanted one, which may be a later key or
    // the end, so equality is checked separately.
    if (it == entries_.end() || it->key != key) return nullptr;
    return &*it;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
    // Exact key only: no percent-decoding and no fall-back to the start page, unlike serve.
    const AssetEntry* entry = find(key);
    if (!entry) return std::nullopt;
    return decompress({entry->data, entry->size}, entry->raw_size);
}

namespace {

// The entry that answers a request path: the path itself, then with ".html",
// then with "/index.html", and finally the start page.
const AssetEntry* entry_for(const AssetTable& table, std::string_view path) {
    std::string key = request_key(path);
    if (const AssetEntry* entry = table.find(key)) return entry;
    if (const AssetEntry* entry = table.find(key + ".html")) return entry;
    // Avoids a double slash: "/" gives "/index.html", and "/settings/people" gives
    // "/settings/people/index.html".
    std::string index = key.back() == '/' ? key + "index.html" : key + "/index.html";
    if (const AssetEntry* entry = table.find(index)) return entry;
    return table.find(kStartPageKey);
}

std::string no_start_page() {
    return "the embedded web application has no start page " + std::string(kStartPageKey);
}

}  // namespace

AssetResponse AssetTable::serve(std::string_view path) const {
    if (const AssetEntry* entry = entry_for(*this, path)) return answer(*entry);
    AssetResponse response;
    response.status = 500;
    response.content_type = "text/plain";
    response.body = no_start_page();
    return response;
}

// ---------------------------------------------------------------- decoded once

DecodedAssets::DecodedAssets(const AssetTable& table)
    : table_(table), slots_(std::make_unique<Slot[]>(table.entries().size())) {}

const AssetEntry* DecodedAssets::resolve(std::string_view path) const { return entry_for(table_, path); }

std::size_t DecodedAssets::index_of(const AssetEntry& entry) const {
    // Valid only for an entry inside this table's array, which is what resolve returns; a copy of
    // an entry would give a meaningless index.
    return static_cast<std::size_t>(&entry - table_.entries().data());
}

const DecodedAssets::Slot& DecodedAssets::decoded(std::size_t index) {
    Slot& slot = slots_[index];
    // Threads that arrive during the decoding wait here. If the lambda throws, for example for
    // lack of memory, the flag stays unset and the next caller tries again.
    std::call_once(slot.once, [&] {
        const AssetEntry& entry = table_.entries()[index];
        // A damaged stream leaves bytes null but still counts as done, so it is not decoded again
        // and answers 500 from then on.
        if (auto bytes = decompress({entry.data, entry.size}, entry.raw_size))
            slot.bytes = std::make_shared<const std::string>(std::move(*bytes));
        decodes_.fetch_add(1);
        // Stored last, with release order: a thread that reads true in ready is then sure to see
        // the finished bytes without passing through call_once.
        slot.done.store(true, std::memory_order_release);
    });
    return slot;
}

ServedAsset DecodedAssets::answer(const AssetEntry* entry, const Slot* slot) const {
    ServedAsset served;
    // Tested before slot is touched, because callers pass a null slot together with a null entry.
    if (entry == nullptr) {
        served.status = 500;
        served.content_type = "text/plain";
        served.error = no_start_page();
        return served;
    }
    if (!slot->bytes) {
        served.status = 500;
        served.content_type = "text/plain";
        served.error = "the embedded file " + std::string(entry->key) + " cannot be decompressed";
        return served;
    }
    // Shares ownership of the bytes, so the body stays valid even after this object is gone. The
    // key is only a view into the table's data.
    served.body = slot->bytes;
    served.key = entry->key;
    served.content_type = content_type_for(entry->key);
    served.page = served.content_type == "text/html";
    return served;
}

std::optional<ServedAsset> DecodedAssets::ready(std::string_view path) const {
    const AssetEntry* entry = resolve(path);
    if (entry == nullptr) return answer(nullptr, nullptr);
    const Slot& slot = slots_[index_of(*entry)];
    // Pairs with the release store in decoded. While another thread is still decoding, this gives
    // nothing instead of waiting.
    if (!slot.done.load(std::memory_order_acquire)) return std::nullopt;
    return answer(entry, &slot);
}

ServedAsset DecodedAssets::serve(std::string_view path) {
    const AssetEntry* entry = resolve(path);
    if (entry == nullptr) return answer(nullptr, nullptr);
    return answer(entry, &decoded(index_of(*entry)));
}

void DecodedAssets::decode_all() {
    for (std::size_t i = 0; i < table_.entries().size(); ++i) decoded(i);
}

std::optional<std::string> asset(std::string_view key) { return embedded_assets().get(key); }

AssetResponse serve(std::string_view path) { return embedded_assets().serve(path); }

std::string_view content_type_for(std::string_view key) {
    std::size_t slash = key.rfind('/');
    // Only the last path segment counts, so the dot in "/v1.2/readme" is not taken for an
    // extension. The last dot decides: "app.min.js" gives "js".
    std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string_view extension = name.substr(dot + 1);
    for (const TypeByExtension& t : kTypes)
        if (iequals(t.extension, extension)) return t.type;
    return "application/octet-stream";
}

std::string script_hash_source(std::string_view bytes) {
    // Idempotent and thread-safe; the library has no start-up hook of its own.
    if (sodium_init() < 0) return {};
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The length macro includes the terminating NUL: 32 digest bytes make 44 base64 characters, so
    // the buffer holds 45.
    char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    // The single quotes belong to the policy syntax for hash sources.
    return "'sha256-" + std::string(text) + "'";
}

std::optional<std::string> decompress(std::span<const std::uint8_t> stream, std::size_t raw_size) {
    // One spare byte tells a stream that decodes to more than its recorded
    // length from one that fits exactly.
    std::string spare(raw_size + 1, '\0');
    std::size_t decoded = spare.size();
    BrotliDecoderResult result =
        BrotliDecoderDecompress(stream.size(), stream.data(), &decoded, reinterpret_cast<std::uint8_t*>(spare.data()));
    // With raw_size 10 the buffer holds 11 bytes. A stream of 11 succeeds but fails the length
    // test, one of 12 does not fit and fails in the decoder, and one of 9 is refused as too short.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != raw_size) return std::nullopt;
    spare.resize(raw_size);
    return spare;
}

}  // namespace corvane::shell
