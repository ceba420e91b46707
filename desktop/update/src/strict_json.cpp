#include "strict_json.hpp"

#include <limits>

namespace corvane::update::json {
namespace {

// Length of the UTF-8 sequence at s[i], or 0 when it is not well-formed.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
    }
    return len;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Result<Value, std::string> run() {
        skip_ws();
        Value v;
        if (!value(v, 0)) return fail(error_);
        skip_ws();
        if (pos_ != s_.size()) return fail(std::string("trailing characters at byte ") + std::to_string(pos_));
        return v;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    std::string error_;

    bool err(const char* what) {
        error_ = std::string(what) + " at byte " + std::to_string(pos_);
        return false;
    }
    bool at_end() const { return pos_ >= s_.size(); }
    char peek() const { return s_[pos_]; }
    void skip_ws() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
    }
    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return err("invalid literal");
        pos_ += word.size();
        return true;
    }

    bool value(Value& v, int depth) {
        if (at_end()) return err("unexpected end of text");
        switch (peek()) {
            case 'n': v.type = Value::Type::Null; return literal("null");
            case 't': v.type = Value::Type::Bool; v.boolean = true; return literal("true");
            case 'f': v.type = Value::Type::Bool; v.boolean = false; return literal("false");
            case '"': v.type = Value::Type::String; return string(v.text);
            case '[': return array(v, depth + 1);
            case '{': return object(v, depth + 1);
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number(v);
                return err("unexpected character");
        }
    }

    bool digits() {
        const std::size_t start = pos_;
        while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
        return pos_ > start;
    }

    bool number(Value& v) {
        const std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        if (at_end()) return err("invalid number");
        if (peek() == '0') {
            ++pos_;
        } else if (!digits()) {
            return err("invalid number");
        }
        if (!at_end() && peek() == '.') {
            ++pos_;
            if (!digits()) return err("invalid number");
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
            if (!digits()) return err("invalid number");
        }
        v.type = Value::Type::Number;
        v.text.assign(s_.substr(start, pos_ - start));
        return true;
    }

    bool hex4(std::uint32_t& out) {
        if (pos_ + 4 > s_.size()) return err("invalid escape");
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return err("invalid escape");
        }
        return true;
    }

    bool string(std::string& out) {
        ++pos_;  // opening quotation mark
        out.clear();
        while (true) {
            if (at_end()) return err("unterminated string");
            const char c = peek();
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return err("control character in string");
            if (c == '\\') {
                ++pos_;
                if (at_end()) return err("unterminated string");
                const char e = s_[pos_++];
                switch (e) {
                    case '"': out.push_back('"'); break;
                    case '\\': out.push_back('\\'); break;
                    case '/': out.push_back('/'); break;
                    case 'b': out.push_back('\b'); break;
                    case 'f': out.push_back('\f'); break;
                    case 'n': out.push_back('\n'); break;
                    case 'r': out.push_back('\r'); break;
                    case 't': out.push_back('\t'); break;
                    case 'u': {
                        std::uint32_t cp;
                        if (!hex4(cp)) return false;
                        if (cp >= 0xDC00 && cp <= 0xDFFF) return err("lone surrogate");
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            std::uint32_t low;
                            if (s_.substr(pos_, 2) != "\\u") return err("lone surrogate");
                            pos_ += 2;
                            if (!hex4(low)) return false;
                            if (low < 0xDC00 || low > 0xDFFF) return err("lone surrogate");
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        }
                        append_utf8(out, cp);
                        break;
                    }
                    default: return err("invalid escape");
                }
                continue;
            }
            const std::size_t len = utf8_sequence(s_, pos_);
            if (len == 0) return err("invalid UTF-8");
            out.append(s_.substr(pos_, len));
            pos_ += len;
        }
    }

    bool array(Value& v, int depth) {
        if (depth > max_depth) return err("nesting too deep");
        v.type = Value::Type::Array;
        ++pos_;
        skip_ws();
        if (!at_end() && peek() == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            skip_ws();
            v.items.emplace_back();
            if (!value(v.items.back(), depth)) return false;
            skip_ws();
            if (at_end()) return err("unterminated array");
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return true;
            }
            return err("expected , or ]");
        }
    }

    bool object(Value& v, int depth) {
        if (depth > max_depth) return err("nesting too deep");
        v.type = Value::Type::Object;
        ++pos_;
        skip_ws();
        if (!at_end() && peek() == '}') {
            ++pos_;
            return true;
        }
        while (true) {
            skip_ws();
            if (at_end() || peek() != '"') return err("expected member name");
            std::string name;
            if (!string(name)) return false;
            skip_ws();
            if (at_end() || peek() != ':') return err("expected :");
            ++pos_;
            skip_ws();
            v.members.emplace_back(std::move(name), Value{});
            if (!value(v.members.back().second, depth)) return false;
            skip_ws();
            if (at_end()) return err("unterminated object");
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return true;
            }
            return err("expected , or }");
        }
    }
};

bool is_integer_text(const std::string& t) {
    return t.find_first_of(".eE") == std::string::npos;
}

// Magnitude of an integer text (without its sign), or nothing beyond 64 bits.
std::optional<std::uint64_t> magnitude(std::string_view digits) {
    std::uint64_t m = 0;
    for (const char c : digits) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (m > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        m = m * 10 + d;
    }
    return m;
}

}  // namespace

Result<Value, std::string> parse(std::string_view text) { return Parser(text).run(); }

std::optional<std::uint64_t> as_u64(const Value& v) {
    if (!v.is_number() || !is_integer_text(v.text)) return std::nullopt;
    std::string_view t = v.text;
    if (t.front() == '-') {
        // Only -0 is a non-negative integer.
        if (t == "-0") return 0;
        return std::nullopt;
    }
    return magnitude(t);
}

std::optional<std::int64_t> as_i64(const Value& v) {
    if (!v.is_number() || !is_integer_text(v.text)) return std::nullopt;
    std::string_view t = v.text;
    const bool negative = t.front() == '-';
    if (negative) t.remove_prefix(1);
    const auto m = magnitude(t);
    if (!m) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (*m > max + 1) return std::nullopt;
        if (*m == max + 1) return std::numeric_limits<std::int64_t>::min();
        return -static_cast<std::int64_t>(*m);
    }
    if (*m > max) return std::nullopt;
    return static_cast<std::int64_t>(*m);
}

void write_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out.push_back(hex[c >> 4]);
                        out.push_back(hex[c & 0xF]);
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
            ++i;
            continue;
        }
        const std::size_t len = utf8_sequence(text, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    out.push_back('"');
}

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t len = utf8_sequence(text, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace corvane::update::json
