// Packs a folder of web files into a C++ source file: each file Brotli-
// compressed under its key ("/" + its path in the folder), a table sorted by
// key, the sorted "'sha256-<base64>'" list of its ".js" and ".mjs" files and,
// per HTML page, the hashes of its inline scripts.
//
//   corvane_asset_packer --out FILE --function corvane::shell::embedded_assets
//                        [--quality 0..11] FOLDER
//
// The generated source defines the named function returning a
// `const corvane::shell::AssetTable&` (assets/assets.hpp).
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path out;
    std::string function;
    int quality = BROTLI_MAX_QUALITY;
    fs::path folder;
};

struct File {
    std::string key;
    std::string raw;
    std::string packed;
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string extension_of(std::string_view key) {
    std::size_t slash = key.rfind('/');
    std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : lower(name.substr(dot + 1));
}

bool is_text(const std::string& ext) {
    for (std::string_view t : {"html", "htm", "js", "mjs", "css", "json", "map", "svg", "txt", "xml", "webmanifest"})
        if (ext == t) return true;
    return false;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

std::optional<std::string> compress(const std::string& raw, int quality, bool text) {
    std::size_t bound = BrotliEncoderMaxCompressedSize(raw.size());
    if (bound == 0) bound = raw.size() + 1024;  // only for very large inputs
    std::string out(bound, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                               raw.size(), reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return std::nullopt;
    out.resize(size);
    return out;
}

std::string hash_source(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(text) + "'";
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// True when the attribute text of a start tag names a "src" attribute.
bool has_src_attribute(std::string_view attrs) {
    std::size_t i = 0;
    while (i < attrs.size()) {
        while (i < attrs.size() && (is_space(attrs[i]) || attrs[i] == '/')) ++i;
        std::size_t start = i;
        while (i < attrs.size() && !is_space(attrs[i]) && attrs[i] != '=' && attrs[i] != '/') ++i;
        if (lower(attrs.substr(start, i - start)) == "src") return true;
        while (i < attrs.size() && is_space(attrs[i])) ++i;
        if (i < attrs.size() && attrs[i] == '=') {
            ++i;
            while (i < attrs.size() && is_space(attrs[i])) ++i;
            if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
                char quote = attrs[i++];
                while (i < attrs.size() && attrs[i] != quote) ++i;
                ++i;
            } else {
                while (i < attrs.size() && !is_space(attrs[i])) ++i;
            }
        }
        if (i == start) ++i;
    }
    return false;
}

// The hashes of the inline scripts (script elements without "src") of a page.
std::vector<std::string> inline_script_hashes(const std::string& html) {
    std::vector<std::string> hashes;
    std::string text = lower(html);
    std::size_t pos = 0;
    while ((pos = text.find("<script", pos)) != std::string::npos) {
        std::size_t after = pos + 7;
        if (after < text.size() && !is_space(text[after]) && text[after] != '>' && text[after] != '/') {
            pos = after;
            continue;
        }
        // The end of the start tag, skipping quoted attribute values.
        std::size_t i = after;
        char quote = 0;
        for (; i < text.size(); ++i) {
            if (quote) {
                if (text[i] == quote) quote = 0;
            } else if (text[i] == '"' || text[i] == '\'') {
                quote = text[i];
            } else if (text[i] == '>') {
                break;
            }
        }
        if (i >= text.size()) break;
        std::string_view attrs = std::string_view(html).substr(after, i - after);
        std::size_t close = text.find("</script", i + 1);
        if (close == std::string::npos) close = text.size();
        if (!has_src_attribute(attrs)) hashes.push_back(hash_source(std::string_view(html).substr(i + 1, close - i - 1)));
        pos = close;
    }
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

// A C++ string literal of the bytes, in lines of adjacent literals.
void write_literal(std::ostream& out, std::string_view bytes, std::size_t line = 96) {
    static const char* digits = "01234567";
    if (bytes.empty()) {
        out << "\"\"";
        return;
    }
    for (std::size_t begin = 0; begin < bytes.size(); begin += line) {
        if (begin) out << "\n    ";
        out << '"';
        std::size_t end = std::min(bytes.size(), begin + line);
        for (std::size_t i = begin; i < end; ++i) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
                out << static_cast<char>(c);
            } else {
                // Always three octal digits, so that a following digit is
                // never read as part of the escape.
                out << '\\' << digits[(c >> 6) & 7] << digits[(c >> 3) & 7] << digits[c & 7];
            }
        }
        out << '"';
    }
}

int usage() {
    std::cerr << "usage: corvane_asset_packer --out FILE --function QUALIFIED_NAME [--quality 0..11] FOLDER\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            options.out = argv[++i];
        } else if (arg == "--function" && i + 1 < argc) {
            options.function = argv[++i];
        } else if (arg == "--quality" && i + 1 < argc) {
            options.quality = std::atoi(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-' && options.folder.empty()) {
            options.folder = argv[i];
        } else {
            return usage();
        }
    }
    if (options.out.empty() || options.function.empty() || options.folder.empty()) return usage();
    if (options.quality < BROTLI_MIN_QUALITY || options.quality > BROTLI_MAX_QUALITY) return usage();
    std::size_t split = options.function.rfind("::");
    std::string ns = split == std::string::npos ? std::string() : options.function.substr(0, split);
    std::string name = split == std::string::npos ? options.function : options.function.substr(split + 2);
    if (sodium_init() < 0) {
        std::cerr << "corvane_asset_packer: libsodium could not be initialised\n";
        return 1;
    }

    std::error_code ec;
    if (!fs::is_directory(options.folder, ec)) {
        std::cerr << "corvane_asset_packer: " << options.folder << " is not a folder\n";
        return 1;
    }
    std::vector<File> files;
    for (auto it = fs::recursive_directory_iterator(options.folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        File file;
        file.key = "/" + fs::relative(it->path(), options.folder).generic_string();
        auto raw = read_file(it->path());
        if (!raw) {
            std::cerr << "corvane_asset_packer: cannot read " << it->path() << "\n";
            return 1;
        }
        file.raw = std::move(*raw);
        files.push_back(std::move(file));
    }
    if (ec) {
        std::cerr << "corvane_asset_packer: cannot list " << options.folder << ": " << ec.message() << "\n";
        return 1;
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

    std::vector<std::string> script_hashes;
    std::vector<std::pair<std::string, std::vector<std::string>>> pages;
    std::size_t packed_total = 0, raw_total = 0;
    for (File& file : files) {
        std::string ext = extension_of(file.key);
        auto packed = compress(file.raw, options.quality, is_text(ext));
        if (!packed) {
            std::cerr << "corvane_asset_packer: cannot compress " << file.key << "\n";
            return 1;
        }
        file.packed = std::move(*packed);
        packed_total += file.packed.size();
        raw_total += file.raw.size();
        if (ext == "js" || ext == "mjs") script_hashes.push_back(hash_source(file.raw));
        if (ext == "html" || ext == "htm") pages.emplace_back(file.key, inline_script_hashes(file.raw));
    }
    std::sort(script_hashes.begin(), script_hashes.end());

    std::ostringstream out;
    out << "// Generated by corvane_asset_packer from " << options.folder.generic_string() << "; do not edit.\n"
        << "// " << files.size() << " files, " << script_hashes.size() << " scripts, " << packed_total
        << " bytes stored, " << raw_total << " bytes decompressed.\n"
        << "#include \"assets/assets.hpp\"\n\n"
        << "namespace {\n\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out << "// " << files[i].key << "\nconstexpr unsigned char kData" << i << "[] =\n    ";
        write_literal(out, files[i].packed);
        out << ";\n";
    }
    out << "\nconstexpr corvane::shell::AssetEntry kEntries[] = {\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out << "    {";
        write_literal(out, files[i].key, 1 << 20);
        out << ", kData" << i << ", " << files[i].packed.size() << "u, " << files[i].raw.size() << "u},\n";
    }
    if (files.empty()) out << "    {\"\", nullptr, 0u, 0u},\n";
    out << "};\n\nconstexpr std::string_view kScriptHashes[] = {\n";
    for (const std::string& hash : script_hashes) out << "    \"" << hash << "\",\n";
    if (script_hashes.empty()) out << "    \"\",\n";
    out << "};\n\n";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].second.empty()) continue;
        out << "constexpr std::string_view kInline" << i << "[] = {\n";
        for (const std::string& hash : pages[i].second) out << "    \"" << hash << "\",\n";
        out << "};\n";
    }
    out << "\nconstexpr corvane::shell::PageScriptHashes kPages[] = {\n";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        out << "    {";
        write_literal(out, pages[i].first, 1 << 20);
        if (pages[i].second.empty())
            out << ", {}},\n";
        else
            out << ", kInline" << i << "},\n";
    }
    if (pages.empty()) out << "    {\"\", {}},\n";
    out << "};\n\n}  // namespace\n\n";
    if (!ns.empty()) out << "namespace " << ns << " {\n\n";
    out << "const corvane::shell::AssetTable& " << name << "() {\n"
        << "    static constexpr corvane::shell::AssetTable table{\n"
        << "        std::span<const corvane::shell::AssetEntry>(kEntries, " << files.size() << "u),\n"
        << "        std::span<const std::string_view>(kScriptHashes, " << script_hashes.size() << "u),\n"
        << "        std::span<const corvane::shell::PageScriptHashes>(kPages, " << pages.size() << "u)};\n"
        << "    return table;\n}\n";
    if (!ns.empty()) out << "\n}  // namespace " << ns << "\n";

    // Write through a temporary file so that a failed run leaves no half
    // source behind for the next build to compile.
    fs::path tmp = options.out;
    tmp += ".tmp";
    {
        std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file.flush()) {
            std::cerr << "corvane_asset_packer: cannot write " << tmp << "\n";
            return 1;
        }
    }
    fs::rename(tmp, options.out, ec);
    if (ec) {
        std::cerr << "corvane_asset_packer: cannot write " << options.out << ": " << ec.message() << "\n";
        return 1;
    }
    std::cout << "packed " << files.size() << " files (" << script_hashes.size() << " scripts), " << packed_total
              << " of " << raw_total << " bytes\n";
    return 0;
}
