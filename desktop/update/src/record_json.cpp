/*
 * Turns parsed JSON values into records and writes a verified offer back as indented JSON. On the
 * reading side, record_object checks the shape first, then a loop over the members hands each
 * known name to a typed reader and skips unknown ones; a false return travels straight up with
 * `err` set. On the writing side, the Writer appends to the caller's string and tracks the
 * indentation level and whether a comma is due. Each key call must therefore be followed by
 * exactly one value.
 */
#include "record_json.hpp"

#include <set>

namespace corvane::update::detail {
namespace {

// Returns false every time, so a reader can set the message and fail in a single return statement.
bool wrong_type(std::string_view member, std::string_view expected, std::string& err) {
    err = std::string("member \"") + std::string(member) + "\" must be " + std::string(expected);
    return false;
}

}  // namespace

// Repeated names are refused before any member is read, unknown names included, so no reader has
// to decide which of two values counts. The set holds views into `v`.
bool record_object(const json::Value& v, std::string_view record, std::string& err) {
    if (!v.is_object()) {
        err = std::string(record) + " must be an object";
        return false;
    }
    std::set<std::string_view> seen;
    for (const auto& member : v.members) {
        if (!seen.insert(member.first).second) {
            err = std::string("member \"") + member.first + "\" occurs twice in " + std::string(record);
            return false;
        }
    }
    return true;
}

bool read_text(const json::Value& v, std::string_view member, std::string& out, std::string& err) {
    if (!v.is_string()) return wrong_type(member, "a string", err);
    out = v.text;
    return true;
}

bool read_optional_text(const json::Value& v, std::string_view member, std::optional<std::string>& out,
                        std::string& err) {
    if (v.is_null()) {
        // Null clears a value that `out` may already hold. An absent member does not reach this
        // function, so it leaves `out` as it was.
        out.reset();
        return true;
    }
    if (!v.is_string()) return wrong_type(member, "a string or null", err);
    out = v.text;
    return true;
}

bool read_bool(const json::Value& v, std::string_view member, bool& out, std::string& err) {
    if (!v.is_bool()) return wrong_type(member, "a boolean", err);
    out = v.boolean;
    return true;
}

// A wrong item stops the loop with the earlier items already in `out`, so the caller must discard
// the result on false.
bool read_text_list(const json::Value& v, std::string_view member, std::vector<std::string>& out,
                    std::string& err) {
    if (!v.is_array()) return wrong_type(member, "a list of strings", err);
    out.clear();
    out.reserve(v.items.size());
    for (const auto& item : v.items) {
        if (!item.is_string()) return wrong_type(member, "a list of strings", err);
        out.push_back(item.text);
    }
    return true;
}

// Starts from empty lists, so a missing section reads as an empty one.
bool read_sections(const json::Value& v, Sections& out, std::string& err) {
    if (!record_object(v, "Sections", err)) return false;
    out = Sections{};
    for (const auto& [name, value] : v.members) {
        if (name == "new") {
            if (!read_text_list(value, name, out.new_, err)) return false;
        } else if (name == "fixed") {
            if (!read_text_list(value, name, out.fixed, err)) return false;
        } else if (name == "security") {
            if (!read_text_list(value, name, out.security, err)) return false;
        }
    }
    return true;
}

bool read_notes(const json::Value& v, Notes& out, std::string& err) {
    // The object test is made directly because record_object would refuse a repeated tag.
    if (!v.is_object()) return wrong_type("notes", "an object", err);
    out.clear();
    for (const auto& [tag, value] : v.members) {
        Sections s;
        if (!read_sections(value, s, err)) return false;
        out.insert_or_assign(tag, std::move(s));
    }
    return true;
}

void Writer::newline() {
    out += '\n';
    out.append(static_cast<std::size_t>(level) * 2, ' ');
}

// The comma is written before a member rather than after it, so the last member needs no special
// handling.
void Writer::key(std::string_view name) {
    if (!first_) out += ',';
    first_ = false;
    newline();
    json::write_string(out, name);
    out += ": ";
}

void Writer::close(char c) {
    // The level drops before the line break so that the closing brace lines up with the line that
    // opened the object.
    --level;
    // An empty object or list closes on the same line: "{}" or "[]".
    if (!first_) newline();
    out += c;
    // The object just closed was itself a value in its parent, so the parent's next key needs a
    // comma. This is why one flag is enough for nested objects.
    first_ = false;
}

// Places commas by index and leaves `first_` alone. At level 1 the items are indented by four
// spaces and the closing bracket by two.
void Writer::text_list(const std::vector<std::string>& list) {
    out += '[';
    if (list.empty()) {
        out += ']';
        return;
    }
    ++level;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        newline();
        json::write_string(out, list[i]);
    }
    --level;
    newline();
    out += ']';
}

// Writes all three lists even when empty, so the member names in the output do not depend on the
// content.
void Writer::sections(const Sections& s) {
    open_object();
    key("new");
    text_list(s.new_);
    key("fixed");
    text_list(s.fixed);
    key("security");
    text_list(s.security);
    close_object();
}

void Writer::notes(const Notes& notes) {
    open_object();
    for (const auto& [tag, s] : notes) {
        key(tag);
        sections(s);
    }
    close_object();
}

// Unset optional values are written as null instead of being left out, so the set of top-level
// members is the same for every offer.
void write_verified(Writer& w, const Verified& v) {
    w.open_object();
    w.key("version");
    w.text(v.version);
    w.key("channel");
    w.text(v.channel);
    w.key("released_at");
    if (v.released_at) w.text(*v.released_at); else w.null();
    w.key("mandatory");
    w.boolean(v.mandatory);
    w.key("rollback");
    w.boolean(v.rollback);
    w.key("size");
    if (v.size) w.integer(*v.size); else w.null();
    w.key("notes");
    w.notes(v.notes);
    w.close_object();
}

}  // namespace corvane::update::detail
