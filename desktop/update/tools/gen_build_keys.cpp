// Writes corvane/update/build_keys.hpp from the key files that the build names:
//   gen_build_keys OUT METADATA_KEYS_FILE ENVELOPE_KEYS_FILE UPDATER_PUBKEY_FILE
// A key table file holds lines "name base64-key"; empty lines and lines that
// start with "#" are skipped. The updater key is a minisign public-key file,
// embedded as the standard Base64 of its whole text.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

std::string base64(const std::string& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += alphabet[(v >> k) & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string literal(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Strict standard Base64 (padding required) of the given number of bytes.
bool is_base64_of(const std::string& text, std::size_t bytes) {
    const std::size_t length = (bytes + 2) / 3 * 4;
    if (text.size() != length) return false;
    const std::size_t padding = (3 - bytes % 3) % 3;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '+' || c == '/';
        if (i >= length - padding ? c != '=' : !letter) return false;
    }
    return true;
}

// Only public keys may be compiled in: a table key is the 32-byte Ed25519
// public key, the updater file a two-line minisign public-key file (its key
// line: "Ed", the 8-byte key id and the 32-byte key). A seed or a secret-key
// file named by mistake does not have these forms.
bool is_minisign_public_key(const std::string& text) {
    std::istringstream lines(text);
    std::string comment, key, rest;
    if (!std::getline(lines, comment) || !std::getline(lines, key)) return false;
    while (std::getline(lines, rest)) {
        if (!rest.empty() && rest != "\r") return false;
    }
    if (!key.empty() && key.back() == '\r') key.pop_back();
    return comment.rfind("untrusted comment: ", 0) == 0 && is_base64_of(key, 42) &&
           key.rfind("RW", 0) == 0 && key[2] >= 'Q' && key[2] <= 'T';  // "Ed"
}

bool read_table(const std::string& path, std::vector<std::pair<std::string, std::string>>& table) {
    std::string text;
    if (!read_file(path, text)) {
        std::cerr << "gen_build_keys: cannot read key table " << path << "\n";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
        std::istringstream fields(line);
        std::string name, key, extra;
        if (!(fields >> name >> key) || (fields >> extra)) {
            std::cerr << path << ":" << number << ": expected \"name base64-key\"\n";
            return false;
        }
        if (!is_base64_of(key, 32)) {
            std::cerr << path << ":" << number << ": the key is not a 32-byte Ed25519 public key in standard Base64\n";
            return false;
        }
        table.emplace_back(name, key);
    }
    return true;
}

void write_table(std::ostream& out, const char* name, const std::vector<std::pair<std::string, std::string>>& table) {
    out << "inline constexpr std::array<KeyTableEntry, " << table.size() << "> " << name << " = {{\n";
    for (const auto& [n, k] : table) out << "    {" << literal(n) << ", " << literal(k) << "},\n";
    out << "}};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: gen_build_keys OUT METADATA_KEYS ENVELOPE_KEYS UPDATER_PUBKEY\n";
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> metadata, envelope;
    if (!read_table(argv[2], metadata) || !read_table(argv[3], envelope)) return 1;
    std::string pubkey;
    if (!read_file(argv[4], pubkey)) {
        std::cerr << "gen_build_keys: cannot read updater public key " << argv[4] << "\n";
        return 1;
    }
    if (!is_minisign_public_key(pubkey)) {
        std::cerr << "gen_build_keys: " << argv[4] << " is not a minisign public-key file\n";
        return 1;
    }
    std::ostringstream out;
    out << "#pragma once\n"
           "// Generated by the build from the key files named by CORVANE_METADATA_KEYS_FILE,\n"
           "// CORVANE_ENVELOPE_KEYS_FILE and CORVANE_UPDATER_PUBKEY_FILE. Do not edit.\n"
           "#include <corvane/update/verify.hpp>\n\n"
           "#include <array>\n#include <string_view>\n\n"
           "namespace corvane::update::build_keys {\n\n"
           "// Trusted keys of the release metadata (\"release-1\", \"release-2\").\n";
    write_table(out, "metadata_keys", metadata);
    out << "\n// Trusted keys of the envelopes (\"server-1\").\n";
    write_table(out, "envelope_keys", envelope);
    out << "\n// The updater public key: standard Base64 of the minisign public-key file.\n"
           "inline constexpr std::string_view updater_pubkey = "
        << literal(base64(pubkey)) << ";\n\n}  // namespace corvane::update::build_keys\n";

    // Rewrite only on change, so that dependants are not rebuilt needlessly.
    std::string old;
    if (read_file(argv[1], old) && old == out.str()) return 0;
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out.str();
    return file ? 0 : 1;
}
