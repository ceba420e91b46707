#pragma once
// What servers make of a request path: a handful of normalisations that real
// servers and proxies apply (percent-decoding once or twice, ";" parameters
// dropped from each segment, the path ending at a NUL, a backslash read as a
// slash), each followed by dot-segment removal. A path that the API check
// accepts must stay under /api/v1/ in every one of them.
#include "corvane/url.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::path_oracle {

inline std::string decode_once(std::string_view path) { return url::percent_decode(path); }

inline std::string drop_parameters(std::string_view path) {
    std::string out;
    bool skipping = false;
    for (char c : path) {
        if (c == '/') skipping = false;
        else if (c == ';') skipping = true;
        if (!skipping) out += c;
    }
    return out;
}

inline std::string end_at_nul(std::string_view path) { return std::string(path.substr(0, path.find('\0'))); }

inline std::string backslash_as_slash(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// RFC 3986 remove_dot_segments, with empty segments collapsed as many servers
// do ("//" is one "/").
inline std::string remove_dot_segments(std::string_view path) {
    std::vector<std::string> kept;
    bool directory = false;  // the result ends in "/"
    std::size_t start = path.starts_with('/') ? 1 : 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        std::string_view segment = path.substr(start, end - start);
        bool last = slash == std::string_view::npos;
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (segment != "." && !segment.empty()) {
            kept.push_back(std::string(segment));
        }
        if (last) {
            directory = segment.empty() || segment == "." || segment == "..";
            break;
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& segment : kept) out += "/" + segment;
    if (out.empty() || directory) out += "/";
    return out;
}

using Normalisation = std::function<std::string(std::string_view)>;

// Named chains of normalisations, each as one kind of server applies them.
inline const std::vector<std::pair<std::string, std::vector<Normalisation>>>& server_normalisations() {
    static const std::vector<std::pair<std::string, std::vector<Normalisation>>> chains = {
        {"as sent", {}},
        {"decoded", {decode_once}},
        {"decoded twice", {decode_once, decode_once}},
        {"parameters dropped", {drop_parameters}},
        {"decoded, parameters dropped", {decode_once, drop_parameters}},
        {"parameters dropped, decoded", {drop_parameters, decode_once}},
        {"decoded twice, parameters dropped", {decode_once, decode_once, drop_parameters}},
        {"decoded, ends at NUL", {decode_once, end_at_nul}},
        {"decoded twice, ends at NUL", {decode_once, decode_once, end_at_nul}},
        {"backslash as slash", {backslash_as_slash}},
        {"decoded, backslash as slash", {decode_once, backslash_as_slash}},
        {"decoded twice, backslash as slash", {decode_once, decode_once, backslash_as_slash}},
        {"everything", {decode_once, decode_once, end_at_nul, backslash_as_slash, drop_parameters}},
    };
    return chains;
}

// The names of the normalisations under which the path part (before "?")
// leaves /api/v1/; empty when it stays there in all of them.
inline std::vector<std::string> escapes_from_api(std::string_view path) {
    std::string_view part = path.substr(0, path.find('?'));
    std::vector<std::string> escaped;
    for (const auto& [name, chain] : server_normalisations()) {
        std::string seen(part);
        for (const auto& step : chain) seen = step(seen);
        if (!remove_dot_segments(seen).starts_with("/api/v1/")) escaped.push_back(name);
    }
    return escaped;
}

}  // namespace corvane::path_oracle
