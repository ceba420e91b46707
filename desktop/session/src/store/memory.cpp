// Credential entries in memory, for tests.
#include "corvane/session/store.hpp"

namespace corvane::session {

namespace {
SessionError refused(std::string_view op) {
    return SessionError::key_store({"Refused", "the memory store was told to refuse " + std::string(op)});
}
}  // namespace

Result<std::optional<std::string>, SessionError> MemoryStore::read(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (fail_reads_) return fail(refused("reads"));
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

Result<void, SessionError> MemoryStore::write(std::string_view name, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (fail_writes_) return fail(refused("writes"));
    entries_.insert_or_assign(std::string(name), std::string(text));
    ++writes_;
    return {};
}

Result<void, SessionError> MemoryStore::remove(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (fail_removes_) return fail(refused("deletes"));
    if (auto it = entries_.find(name); it != entries_.end()) entries_.erase(it);
    return {};
}

void MemoryStore::set(std::string name, std::string text) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(std::move(name), std::move(text));
}

std::optional<std::string> MemoryStore::get(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void MemoryStore::fail_reads(bool on) { std::lock_guard lock(mutex_); fail_reads_ = on; }
void MemoryStore::fail_writes(bool on) { std::lock_guard lock(mutex_); fail_writes_ = on; }
void MemoryStore::fail_removes(bool on) { std::lock_guard lock(mutex_); fail_removes_ = on; }
int MemoryStore::writes() const { std::lock_guard lock(mutex_); return writes_; }

}  // namespace corvane::session
