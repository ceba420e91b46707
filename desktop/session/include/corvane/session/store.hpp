#pragma once
// Named text entries that outlive the process ("server", "refresh_token").
// The operations block; Session moves them onto the run time's blocking pool.
#include "corvane/result.hpp"
#include "corvane/session/error.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::session {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored text, or none when the entry does not exist.
    virtual Result<std::optional<std::string>, SessionError> read(std::string_view name) = 0;
    // Creates or replaces the entry.
    virtual Result<void, SessionError> write(std::string_view name, std::string_view text) = 0;
    // Deletes the entry; an entry that does not exist is deleted already.
    virtual Result<void, SessionError> remove(std::string_view name) = 0;
};

// The Secret Service (gnome-keyring, KWallet, ...) through libsecret. Each
// entry is one item whose attributes are "target" = name "." service,
// "service" = service and "username" = name, so there is one item per
// (service, name). A text longer than 1,280 UTF-16 code units is refused.
class KeyringStore final : public CredentialStore {
public:
    explicit KeyringStore(std::string service) : service_(std::move(service)) {}
    const std::string& service() const { return service_; }

    Result<std::optional<std::string>, SessionError> read(std::string_view name) override;
    Result<void, SessionError> write(std::string_view name, std::string_view text) override;
    Result<void, SessionError> remove(std::string_view name) override;

    // The largest text, counted in UTF-16 code units, that write accepts.
    static constexpr std::size_t max_utf16_units = 1280;

private:
    std::string service_;
};

// Entries in memory, for tests. A failure can be switched on per operation.
class MemoryStore final : public CredentialStore {
public:
    Result<std::optional<std::string>, SessionError> read(std::string_view name) override;
    Result<void, SessionError> write(std::string_view name, std::string_view text) override;
    Result<void, SessionError> remove(std::string_view name) override;

    // Test controls.
    void set(std::string name, std::string text);
    std::optional<std::string> get(std::string_view name) const;
    void fail_reads(bool on);
    void fail_writes(bool on);
    void fail_removes(bool on);
    int writes() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> entries_;
    bool fail_reads_ = false, fail_writes_ = false, fail_removes_ = false;
    int writes_ = 0;
};

}  // namespace corvane::session
