// Credential entries in the Secret Service, through libsecret.
#include "corvane/session/store.hpp"

#include <libsecret/secret.h>

namespace corvane::session {

namespace {

const SecretSchema* credential_schema() {
    static const SecretSchema schema = {
        "app.corvane.desktop.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

struct Attributes {
    std::string target, service, username;
};

Attributes attributes_of(const std::string& service, std::string_view name) {
    return {std::string(name) + "." + service, service, std::string(name)};
}

SessionError service_error(GError* error) {
    KeyStoreError e{"Service", error != nullptr && error->message != nullptr ? error->message : "unknown error"};
    if (error != nullptr) g_error_free(error);
    return SessionError::key_store(std::move(e));
}

// UTF-16 code units of a UTF-8 text; an invalid byte counts as one unit
// (it would be stored as a replacement character).
std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace

Result<std::optional<std::string>, SessionError> KeyringStore::read(std::string_view name) {
    Attributes a = attributes_of(service_, name);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(credential_schema(), nullptr, &error, "target", a.target.c_str(),
                                                "service", a.service.c_str(), "username", a.username.c_str(),
                                                nullptr);
    if (error != nullptr) return fail(service_error(error));
    if (secret == nullptr) return std::optional<std::string>();
    std::string text(secret);
    secret_password_free(secret);
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return fail(SessionError::key_store({"NotUtf8", "the stored secret is not UTF-8 text"}));
    }
    return std::optional<std::string>(std::move(text));
}

Result<void, SessionError> KeyringStore::write(std::string_view name, std::string_view text) {
    if (utf16_units(text) > max_utf16_units) {
        return fail(SessionError::key_store({"TooLong", "the text is longer than 2560 bytes in UTF-16"}));
    }
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) ||
        text.find('\0') != std::string_view::npos) {
        return fail(SessionError::key_store({"NotUtf8", "the text is not UTF-8 without zero bytes"}));
    }
    Attributes a = attributes_of(service_, name);
    std::string label = "Brindlecast " + a.target;
    std::string value(text);
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 value.c_str(), nullptr, &error, "target", a.target.c_str(),
                                                 "service", a.service.c_str(), "username", a.username.c_str(),
                                                 nullptr);
    if (error != nullptr) return fail(service_error(error));
    if (!stored) return fail(SessionError::key_store({"Service", "the secret service did not store the entry"}));
    return {};
}

Result<void, SessionError> KeyringStore::remove(std::string_view name) {
    Attributes a = attributes_of(service_, name);
    GError* error = nullptr;
    // FALSE without an error means there was nothing to delete.
    secret_password_clear_sync(credential_schema(), nullptr, &error, "target", a.target.c_str(), "service",
                               a.service.c_str(), "username", a.username.c_str(), nullptr);
    if (error != nullptr) return fail(service_error(error));
    return {};
}

}  // namespace corvane::session
