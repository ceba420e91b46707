#pragma once
// Minisign signature check of an installer with the updater public key.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::update {

// `key_text` is the standard Base64 of a minisign public-key file (the
// 152-character updater key), `signature_text` the standard Base64 of a
// minisign signature file (the "x-updater-signature" header or a ".sig" file);
// both may be surrounded by white space. True only when the signature, of the
// pre-hashed ("ED") or the legacy ("Ed") kind, was made over the installer
// bytes by that key and its global signature over the trusted comment holds.
// Every failure gives false.
bool verify_installer(std::string_view key_text,
                      std::string_view signature_text,
                      std::span<const std::uint8_t> installer);

// The trusted comment of a signature that verify_installer accepts for the
// bytes (the global signature covers it); nothing when it does not verify.
std::optional<std::string> verified_trusted_comment(std::string_view key_text,
                                                    std::string_view signature_text,
                                                    std::span<const std::uint8_t> installer);

// The file that a trusted comment names: the value of its field "file:"
// (fields are separated by tabs, as minisign writes
// "timestamp:<seconds>\tfile:<name>\thashed"); nothing without such a field.
std::optional<std::string> trusted_comment_file(std::string_view comment);

}  // namespace corvane::update
