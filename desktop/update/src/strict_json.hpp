#pragma once
// A small strict JSON reader for the records this library reads byte for byte
// (the update state file and the signed release texts). Unlike a general
// reader it keeps every member of an object in order, duplicates included, so
// that the record readers can refuse a repeated member, and it keeps numbers
// as their source text so that integer ranges are checked exactly.
#include <corvane/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::update::json {

struct Member;

struct Value {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    // String value (unescaped UTF-8) or the number's source text.
    std::string text;
    std::vector<Value> items;
    std::vector<Member> members;  // in text order, repeated names included

    bool is_null() const { return type == Type::Null; }
    bool is_bool() const { return type == Type::Bool; }
    bool is_number() const { return type == Type::Number; }
    bool is_string() const { return type == Type::String; }
    bool is_array() const { return type == Type::Array; }
    bool is_object() const { return type == Type::Object; }
};

// One member of an object: its name and its value.
struct Member {
    std::string first;
    Value second;

    Member(std::string name, Value value) : first(std::move(name)), second(std::move(value)) {}
};

// Deepest nesting of arrays and objects that a text may have.
inline constexpr int max_depth = 128;

// Reads one JSON value that fills the whole text; white space (space, tab,
// line feed, carriage return) may surround it. Strings must be valid UTF-8 and
// escapes must not leave lone surrogates.
Result<Value, std::string> parse(std::string_view text);

// Exact integer readings of a number; nothing for a fraction, an exponent or a
// value outside the type's range.
std::optional<std::uint64_t> as_u64(const Value& v);
std::optional<std::int64_t> as_i64(const Value& v);

// Writes a JSON string literal: quotation mark, backslash and characters below
// U+0020 escaped, everything else as UTF-8 (invalid UTF-8 becomes U+FFFD so
// that the result always reads back).
void write_string(std::string& out, std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool valid_utf8(std::string_view text);

}  // namespace corvane::update::json
