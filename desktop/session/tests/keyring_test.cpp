// KeyringStore against a real Secret Service: each test process starts its
// own D-Bus session bus and gnome-keyring in a temporary home, unlocks a
// fresh login keyring with a password on standard input, and stops both at
// the end. Without dbus-daemon or gnome-keyring-daemon the tests are skipped.
#include "helpers.hpp"

#include "corvane/session/session.hpp"
#include "corvane/session/store.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs KeyringStore against a private bus and keyring daemon. SecretService starts the two and
// points this process at them through environment variables, so these must be set before the
// daemons are spawned and before GLib first connects. The fixture starts the service once for the
// whole process, and all tests share it; each test begins by removing the four entries the tests
// use. Besides reading through the store, the tests count items with libsecret directly, which
// shows duplicates that a read would hide. The last test reaches the same entries through a
// Session.
extern char** environ;

namespace corvane::session {
namespace {

// Tries each PATH entry in order and returns the first executable match, or an empty string. With
// "/usr/bin:/bin" it tries /usr/bin/name, then /bin/name. The result is a path because spawn()
// does no PATH search of its own.
std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (true) {
        std::size_t colon = rest.find(':');
        // On the last entry colon is npos, so substr takes all that is left and the entry is still
        // tried before the loop gives up.
        std::string candidate = std::string(rest.substr(0, colon)) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

// Starts a program with the given ends of pipes as its standard input and
// output (-1: /dev/null); returns its pid, or -1. The pipes are made with
// O_CLOEXEC, so the child keeps only the end it is given (a child holding
// the write end of its own input would never see the end of it).
pid_t spawn(const std::vector<std::string>& argv, int in, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy that dup2 makes does not carry close-on-exec, so descriptor 0 survives exec while
    // the pipe's original descriptors close.
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlive the call; the list must end with a
    // null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number and may leave pid unspecified on failure, hence the
    // reset to -1.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Asks politely first, polling 200 times at 10 ms, so about 2 seconds, then kills. Resetting pid
// to -1 makes a second call do nothing.
void stop(pid_t& pid) {
    // The guard matters: kill() with 0 or -1 would signal the process group or every process it
    // may reach.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// The private bus and keyring of this test process.
class SecretService {
public:
    // Empty when running, else why not.
    std::string start() {
        // Both programs are looked up before anything is created, so a skip for a missing one
        // leaves nothing behind. Later failures simply return: the members already record what
        // exists, and the destructor cleans it up.
        std::string bus = find_program("dbus-daemon");
        std::string keyring = find_program("gnome-keyring-daemon");
        if (bus.empty()) return "dbus-daemon is not installed (Debian package dbus-daemon)";
        if (keyring.empty()) return "gnome-keyring-daemon is not installed (Debian package gnome-keyring)";

        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char dir[] = "/tmp/corvane-keyring-XXXXXX";
        if (mkdtemp(dir) == nullptr) return "no temporary folder";
        home_ = dir;
        std::filesystem::create_directories(home_ / "run");
        // The runtime folder must belong to its owner alone, which is mode 0700.
        std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(home_ / "data");
        std::filesystem::create_directories(home_ / "config");
        // Set in this process rather than for one child: spawn() passes environ on, so both
        // daemons inherit these values.
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");

        int address_pipe[2];
        if (pipe2(address_pipe, O_CLOEXEC) != 0) return "no pipe";
        // Without forking, the pid returned here stays the daemon's own, which stop() relies on.
        // The address is printed to descriptor 1, the pipe.
        bus_ = spawn({bus, "--session", "--nofork", "--print-address=1"}, -1, address_pipe[1]);
        // Our copy of the write end has to go, or the read loop would wait forever if the daemon
        // ended without printing an address.
        close(address_pipe[1]);
        std::string address;
        // The daemon keeps running with the pipe open, so the newline marks the end of the
        // address, not the end of the file.
        char c;
        while (bus_ > 0 && read(address_pipe[0], &c, 1) == 1 && c != '\n') address += c;
        close(address_pipe[0]);
        if (address.empty()) return "dbus-daemon did not start";
        // The keyring daemon and GLib both find the private bus through this variable.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

        int password_pipe[2];
        if (pipe2(password_pipe, O_CLOEXEC) != 0) return "no pipe";
        keyring_ = spawn({keyring, "--foreground", "--unlock", "--components=secrets"}, password_pipe[0], -1);
        close(password_pipe[0]);
        static constexpr std::string_view password = "corvane-test-password";
        ssize_t written = write(password_pipe[1], password.data(), password.size());
        // Closing the last write end gives the daemon the end of its input, and with it the
        // complete password.
        close(password_pipe[1]);
        if (keyring_ <= 0 || written != static_cast<ssize_t>(password.size())) return "gnome-keyring-daemon did not start";

        // Ready once it owns the Secret Service's name on the bus (asking the
        // Secret Service earlier would have the bus start another one).
        GError* error = nullptr;
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (connection == nullptr) {
            std::string why = error != nullptr ? error->message : "no session bus";
            g_clear_error(&error);
            return why;
        }
        bool owned = false;
        // Up to 500 tries with 20 ms between them, about 10 seconds when the bus answers promptly.
        // A call that fails or times out gives a null reply and counts as not owned yet.
        for (int i = 0; i < 500 && !owned; ++i) {
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
                nullptr, nullptr);
            if (reply != nullptr) {
                // The "b" format writes a gboolean, which is an int, so a C++ bool would be too
                // small here.
                gboolean has = FALSE;
                g_variant_get(reply, "(b)", &has);
                g_variant_unref(reply);
                owned = has != FALSE;
            }
            if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        g_object_unref(connection);
        return owned ? "" : "gnome-keyring-daemon did not take the Secret Service's name";
    }

    ~SecretService() {
        // The keyring is a client of the bus and stops first; the folder goes last, when neither
        // daemon can still write to it.
        stop(keyring_);
        stop(bus_);
        if (!home_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(home_, ignored);
        }
    }

private:
    std::filesystem::path home_;
    pid_t bus_ = -1, keyring_ = -1;
};

// The items stored under a service and entry name, found by their
// attributes alone (whatever schema wrote them).
int items(const std::string& service, const std::string& name) {
    // The flag leaves the schema's name out of the match, and the null name ends the attribute
    // list.
    static const SecretSchema any = {"app.corvane.desktop.Credential",
                                     SECRET_SCHEMA_DONT_MATCH_NAME,
                                     {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    GError* error = nullptr;
    // For example, "server.app.corvane.desktop".
    std::string target = name + "." + service;
    // Without SECRET_SEARCH_ALL at most one item would come back, and a duplicate would go
    // unnoticed.
    GList* found = secret_password_search_sync(&any, SECRET_SEARCH_ALL, nullptr, &error, "target", target.c_str(),
                                               "service", service.c_str(), "username", name.c_str(), nullptr);
    if (error != nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        // No test expects -1, so a failed search cannot pass for an empty result, which is a null
        // list of length 0.
        return -1;
    }
    int n = static_cast<int>(g_list_length(found));
    g_list_free_full(found, g_object_unref);
    return n;
}

class Keyring : public ::testing::Test {
protected:
    // Started once per process, at the first test that needs it, and
    // stopped when the process ends: the bus connection that GLib keeps
    // for the process cannot be pointed at a second bus.
    static const std::string& skipped() {
        // Function statics are built in this order, once. A failed start is remembered, not
        // retried, and every later test is skipped with the same reason.
        static SecretService service;
        static const std::string why = service.start();
        return why;
    }

    void SetUp() override {
        // The skip returns from SetUp, so neither the removals below nor the test body run.
        if (!skipped().empty()) GTEST_SKIP() << skipped();
        for (const char* service_name : {"app.corvane.desktop", "app.corvane.other"})
            for (const char* name : {"server", "refresh_token"}) ASSERT_TRUE(KeyringStore(service_name).remove(name).ok());
    }

    // Built with the fixture, before SetUp, so in the first test it exists before the bus does.
    KeyringStore store{"app.corvane.desktop"};
};

TEST_F(Keyring, WritesReadsBackAndDeletesTwice) {
    // An entry that does not exist reads as success with no value, not as an error.
    auto absent = store.read("server");
    ASSERT_TRUE(absent.ok()) << debug_session_error(absent.error());
    EXPECT_EQ(*absent, std::nullopt);

    ASSERT_TRUE(store.write("server", "https://help.example.com").ok());
    ASSERT_TRUE(store.write("refresh_token", "r+/=1 ä€😀").ok());
    EXPECT_EQ(*store.read("server"), "https://help.example.com");
    EXPECT_EQ(*store.read("refresh_token"), "r+/=1 ä€😀");

    ASSERT_TRUE(store.write("refresh_token", "r2").ok());
    EXPECT_EQ(*store.read("refresh_token"), "r2");

    auto first = store.remove("refresh_token");
    ASSERT_TRUE(first.ok()) << debug_session_error(first.error());
    // Removing an absent entry succeeds too; SetUp depends on this when it clears entries that
    // were never written.
    auto second = store.remove("refresh_token");
    ASSERT_TRUE(second.ok()) << debug_session_error(second.error());
    EXPECT_EQ(*store.read("refresh_token"), std::nullopt);
    EXPECT_EQ(*store.read("server"), "https://help.example.com") << "deleting one entry keeps the other";
}

TEST_F(Keyring, OneItemPerServiceAndName) {
    KeyringStore other("app.corvane.other");
    ASSERT_TRUE(store.write("server", "https://a.example.com").ok());
    ASSERT_TRUE(store.write("server", "https://b.example.com").ok());
    ASSERT_TRUE(other.write("server", "https://c.example.com").ok());
    // Counted in the keyring itself, since a read would return one value even if the first write's
    // item were still there.
    EXPECT_EQ(items("app.corvane.desktop", "server"), 1) << "a write replaces the entry";
    EXPECT_EQ(items("app.corvane.other", "server"), 1);
    EXPECT_EQ(*store.read("server"), "https://b.example.com");
    EXPECT_EQ(*other.read("server"), "https://c.example.com");

    ASSERT_TRUE(other.remove("server").ok());
    EXPECT_EQ(items("app.corvane.other", "server"), 0);
    EXPECT_EQ(*store.read("server"), "https://b.example.com");
}

TEST_F(Keyring, TextOverTheSizeLimitIsRefused) {
    auto emoji = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += "😀";  // two UTF-16 code units each
        return s;
    };
    // The limit counts UTF-16 units, not bytes or characters: 1,280 "ä" take 2,560 bytes and are
    // stored, while 640 emoji already make 1,280 units, so one more "a" is refused at 1,281.
    struct Case {
        const char* name;
        std::string text;
        bool stored;
    } cases[] = {
        {"1,280 ASCII characters", std::string(1280, 'a'), true},
        {"1,281 ASCII characters", std::string(1281, 'a'), false},
        {"1,280 two-byte characters", [] { std::string s; for (int i = 0; i < 1280; ++i) s += "ä"; return s; }(), true},
        {"640 surrogate pairs", emoji(640), true},
        {"640 surrogate pairs and one more unit", emoji(640) + "a", false},
    };
    ASSERT_TRUE(store.write("refresh_token", "before").ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = store.write("refresh_token", c.text);
        EXPECT_EQ(written.ok(), c.stored);
        if (c.stored) {
            EXPECT_EQ(*store.read("refresh_token"), c.text);
        } else {
            // Stops the test here if the write succeeded, because error() is read next.
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.error().kind(), SessionError::Kind::KeyStore);
            ASSERT_NE(written.error().key_store_error(), nullptr);
            EXPECT_EQ(written.error().key_store_error()->what, "TooLong");
            ASSERT_TRUE(store.write("refresh_token", "before").ok());
        }
    }
    // The table ends with a refused case, whose branch writes this text back. A stored case placed
    // last would leave its own text here.
    EXPECT_EQ(*store.read("refresh_token"), "before");
}

TEST_F(Keyring, SessionReachesItFromTheBlockingPool) {
    Runtime runtime(2, 2);
    auto client = HttpClient::build();
    ASSERT_TRUE(client.ok());
    // Uses the fixture's service name, so store sees the entries that the session writes.
    Session session(runtime, "app.corvane.desktop", std::move(client).value());
    auto none = testing::run_task(runtime, [&] { return stored_server(session); });
    ASSERT_TRUE(none.ok()) << debug_session_error(none.error());
    EXPECT_EQ(*none, std::nullopt);
    ASSERT_TRUE(testing::run_task(runtime, [&] { return session.save_credentials("server", "http://127.0.0.1:1"); }).ok());
    ASSERT_TRUE(testing::run_task(runtime, [&] { return session.save_credentials("refresh_token", "r9"); }).ok());
    EXPECT_EQ(*testing::run_task(runtime, [&] { return stored_server(session); }), "http://127.0.0.1:1");

    // Signing out while the server cannot be reached (the refresh before the
    // logout fails) deletes the refresh token and keeps the address.
    ASSERT_TRUE(testing::run_task(runtime, [&] { return sign_out(session); }).ok());
    // Read through store, past the session, to show what the keyring really holds.
    EXPECT_EQ(*store.read("refresh_token"), std::nullopt);
    EXPECT_EQ(*store.read("server"), "http://127.0.0.1:1");
}

}  // namespace
}  // namespace corvane::session
