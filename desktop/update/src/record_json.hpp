#pragma once
// Reading and writing the records shared by the update state file and the
// signed release texts over the strict JSON reader. Each reader returns false
// and sets `err` on the first problem.
#include "strict_json.hpp"

#include <corvane/update/records.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace corvane::update::detail {

// `v` must be an object whose member names are all different.
bool record_object(const json::Value& v, std::string_view record, std::string& err);

bool read_text(const json::Value& v, std::string_view member, std::string& out, std::string& err);
bool read_optional_text(const json::Value& v, std::string_view member, std::optional<std::string>& out,
                        std::string& err);
bool read_bool(const json::Value& v, std::string_view member, bool& out, std::string& err);
bool read_text_list(const json::Value& v, std::string_view member, std::vector<std::string>& out,
                    std::string& err);
bool read_sections(const json::Value& v, Sections& out, std::string& err);
// A map of language tag to Sections; a repeated tag keeps its last value.
bool read_notes(const json::Value& v, Notes& out, std::string& err);

// Pretty writer: two spaces per level, no final line break.
class Writer {
public:
    explicit Writer(std::string& target) : out(target) {}
    std::string& out;
    int level = 0;

    void open_object() { out += '{'; ++level; first_ = true; }
    void close_object() { close('}'); }
    void key(std::string_view name);
    void text(std::string_view s) { json::write_string(out, s); }
    void null() { out += "null"; }
    void boolean(bool b) { out += b ? "true" : "false"; }
    template <class Int>
    void integer(Int i) { out += std::to_string(i); }
    void text_list(const std::vector<std::string>& list);
    void sections(const Sections& s);
    void notes(const Notes& notes);

private:
    bool first_ = true;
    void newline();
    void close(char c);
};

void write_verified(Writer& w, const Verified& v);

// Parses `text` and reads the whole of it with `from` (one of the readers
// above, for a record of type `Record`).
template <class Record, class From>
Result<Record, std::string> read_record(std::string_view text, From from) {
    auto parsed = json::parse(text);
    if (!parsed) return fail(std::move(parsed).error());
    Record record;
    std::string err;
    if (!from(*parsed, record, err)) return fail(std::move(err));
    return record;
}

}  // namespace corvane::update::detail
