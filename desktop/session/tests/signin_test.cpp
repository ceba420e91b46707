// The browser sign-in from end to end: a fake browser is handed the consent
// URL, finds the loopback callback in it and calls it the way a browser and
// a consent page would; the code is exchanged at the test server.
#include "fake_api.hpp"
#include "inherited.hpp"

#include "corvane/log.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

namespace corvane::testing {
namespace {

using Kind = SessionError::Kind;
using tcp = boost::asio::ip::tcp;

// One blocking GET with libcurl, as a browser tab would make it.
struct Page {
    long status = 0;
    std::string body;
};
Page browse(const std::string& url, const std::string& accept_language = "en") {
    Page page;
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, ("Accept-Language: " + accept_language).c_str());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
    });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &page.body);
    if (curl_easy_perform(easy) == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &page.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return page;
}

// The query pairs of a URL, decoded (the values here need no more than
// "%XX" and "+").
std::map<std::string, std::string> query_of(const std::string& url) {
    std::map<std::string, std::string> out;
    TestRequest r;
    r.body = url.substr(url.find('?') + 1);
    for (auto& [name, value] : r.form()) out[name] = value;
    return out;
}

// The port of the loopback redirect URI "http://127.0.0.1:<port>/callback".
unsigned short port_of(const std::string& callback) {
    std::string port = callback.substr(std::string("http://127.0.0.1:").size());
    return static_cast<unsigned short>(std::stoi(port.substr(0, port.find('/'))));
}

// A raw connection to 127.0.0.1:port from this process, close-on-exec so that
// it never counts as a descriptor the program leaked; -1 on failure.
int connect_loopback(unsigned short port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

class SignIn : public SessionFixture {
protected:
    // What the fake browser saw and did; filled on the browser's thread.
    struct Browser {
        std::promise<std::string> consent;  // the URL it was asked to open
        std::vector<Page> pages;            // the loopback's answers, in order
    };
    std::shared_ptr<Browser> browser = std::make_shared<Browser>();
    std::vector<std::thread> tabs;

    void TearDown() override {
        for (auto& t : tabs) t.join();
    }

    // Starts a sign-in whose browser runs `visit` with the consent URL on a
    // thread of its own, as the system's browser would; the opener returns
    // at once.
    std::future<std::optional<Result<void, SessionError>>> start_sign_in(
        std::string typed, std::function<void(const std::string& consent, Browser&)> visit) {
        auto b = browser;
        std::function<bool(const std::string&)> opener = [this, b, visit](const std::string& url) {
            b->consent.set_value(url);
            tabs.emplace_back([url, b, visit] { visit(url, *b); });
            return true;
        };
        auto task = [this, typed = std::move(typed),
                     opener = std::move(opener)]() mutable -> asio::awaitable<std::optional<Result<void, SessionError>>> {
            auto done = co_await session::sign_in(*session, std::move(typed), std::move(opener));
            co_return done;
        };
        return asio::co_spawn(runtime.executor(), std::move(task), asio::use_future);
    }

    static Result<void, SessionError> finished(std::future<std::optional<Result<void, SessionError>>>& f) {
        if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return fail(SessionError(Kind::Loopback));  // stands for "did not end"; checked by the callers
        return std::move(*f.get());
    }
};

TEST_F(SignIn, FaviconAndWrongStateAreIgnoredThenTheCodeSignsIn) {
    start(std::chrono::seconds(30), {.device_label = "desk 7"});
    log::Capture events;
    auto pending = start_sign_in("  " + server->base_url() + "/  ", [](const std::string& consent, Browser& b) {
        auto q = query_of(consent);
        std::string callback = q["redirect_uri"];
        std::string origin = callback.substr(0, callback.find("/callback"));
        b.pages.push_back(browse(origin + "/favicon.ico"));
        b.pages.push_back(browse(callback + "?code=good-code&state=not-" + q["state"]));
        b.pages.push_back(browse(callback + "?code=good-code&state=" + q["state"], "ru-RU,ru;q=0.9,en;q=0.8"));
    });
    auto done = finished(pending);
    ASSERT_TRUE(done.ok()) << session::debug_session_error(done.error());
    for (auto& t : tabs) t.join();
    tabs.clear();

    // The consent URL: the server's consent page with the six pairs in order.
    std::string consent = browser->consent.get_future().get();
    std::string prefix = server->base_url() + "/oauth/consent?client_id=corvane-desktop&redirect_uri=http%3A%2F%2F127.0.0.1%3A";
    EXPECT_TRUE(consent.starts_with(prefix)) << consent;
    auto q = query_of(consent);
    EXPECT_EQ(q.size(), 6u);
    EXPECT_EQ(q["code_challenge_method"], "S256");
    EXPECT_EQ(q["device_label"], "desk 7");
    EXPECT_EQ(q["state"].size(), 43u);
    EXPECT_EQ(q["code_challenge"].size(), 43u);
    EXPECT_TRUE(q["redirect_uri"].starts_with("http://127.0.0.1:"));
    EXPECT_TRUE(q["redirect_uri"].ends_with("/callback"));

    // The browser's three pages: two refusals, then the confirmation.
    ASSERT_EQ(browser->pages.size(), 3u);
    EXPECT_EQ(browser->pages[0].status, 400);
    EXPECT_NE(browser->pages[0].body.find("Request not recognised"), std::string::npos);
    EXPECT_EQ(browser->pages[1].status, 400);
    EXPECT_EQ(browser->pages[2].status, 200);
    EXPECT_NE(browser->pages[2].body.find("Вернитесь в Brindlecast"), std::string::npos);

    // One token request: the code with the verifier behind the challenge.
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u) << "the server is not contacted before the callback";
    EXPECT_EQ(requests[0].target, "/api/v1/oauth/token");
    auto form = requests[0].form();
    ASSERT_EQ(form.size(), 5u);
    EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"grant_type", "authorization_code"}));
    EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"code", "good-code"}));
    EXPECT_EQ(form[2], (std::pair<std::string, std::string>{"redirect_uri", q["redirect_uri"]}));
    EXPECT_EQ(form[3].first, "code_verifier");
    EXPECT_EQ(form[3].second.size(), 43u);
    EXPECT_EQ(session::pkce_challenge(form[3].second), q["code_challenge"]);
    EXPECT_NE(form[3].second, q["state"]);
    EXPECT_EQ(form[4], (std::pair<std::string, std::string>{"client_id", "corvane-desktop"}));

    // Stored: the written form of the address and the refresh token; the
    // access token lives in memory only.
    EXPECT_EQ(store->get("server"), server->base_url());
    EXPECT_EQ(store->get("refresh_token"), "r1");
    EXPECT_EQ(store->get("access_token"), std::nullopt);
    session::SessionState s = state();
    EXPECT_EQ(s.access_token, "a1");
    ASSERT_TRUE(s.server.has_value());
    EXPECT_EQ(s.server->href(), server->base_url() + "/");
    bool announced = false;
    for (const auto& e : events.events())
        announced = announced || (e.message == "signed in" && e.level == log::Level::Info &&
                                  e.target == "corvane_desktop_session::session" &&
                                  e.field("server") == server->base_url());
    EXPECT_TRUE(announced);

    // The session now works: the next request carries the new token.
    auto reply = request(get("/api/v1/me"));
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(*server->requests().back().header("Authorization"), "Bearer a1");
}

TEST_F(SignIn, IdleConnectionDoesNotHoldTheCallbackUp) {
    // A browser opens a spare connection that never sends anything; the
    // callback that comes on a second connection still gets through once
    // the spare one's time limit has passed.
    start(std::chrono::seconds(30), {.connection_limit = std::chrono::milliseconds(200)});
    auto pending = start_sign_in(server->base_url(), [](const std::string& consent, Browser& b) {
        auto q = query_of(consent);
        std::string callback = q["redirect_uri"];
        std::string port = callback.substr(std::string("http://127.0.0.1:").size());
        port = port.substr(0, port.find('/'));
        boost::asio::io_context io;
        tcp::socket spare(io);
        spare.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(std::stoi(port))));
        b.pages.push_back(browse(callback + "?code=good-code&state=" + q["state"]));
    });
    auto done = finished(pending);
    ASSERT_TRUE(done.ok()) << session::debug_session_error(done.error());
    for (auto& t : tabs) t.join();
    tabs.clear();
    ASSERT_EQ(browser->pages.size(), 1u);
    EXPECT_EQ(browser->pages[0].status, 200);
    EXPECT_EQ(store->get("refresh_token"), "r1");
}

TEST_F(SignIn, IdleAndJunkConnectionsNeverHoldTheCallbackUp) {
    // 100 connections that send nothing, half a request, bytes that are no
    // HTTP at all, an endless header block, a wrong state or nothing before
    // closing their side, all kept open, and a per-connection limit longer
    // than the test may take: the callback still completes while they are all
    // there, since connections are served side by side and the oldest gives
    // way to a new one.
    start(std::chrono::seconds(30), {.connection_limit = std::chrono::seconds(600)});
    const std::vector<std::string> junk = {
        "",
        "GET /callback?state=",
        std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
        "GET /callback HTTP/1.1\r\nX-Filler: " + std::string(20'000, 'a'),
        "GET /callback?code=x&state=wrong HTTP/1.1\r\n\r\n",
        "<shut>",
    };
    auto held = std::make_shared<int>(0);
    auto pending = start_sign_in(server->base_url(), [junk, held](const std::string& consent, Browser& b) {
        auto q = query_of(consent);
        std::vector<int> open;
        for (int i = 0; i < 100; ++i) {
            int fd = connect_loopback(port_of(q["redirect_uri"]));
            if (fd < 0) continue;
            const std::string& bytes = junk[static_cast<std::size_t>(i) % junk.size()];
            if (bytes == "<shut>") ::shutdown(fd, SHUT_WR);
            else send_all(fd, bytes);
            open.push_back(fd);
        }
        *held = static_cast<int>(open.size());
        b.pages.push_back(browse(q["redirect_uri"] + "?code=good-code&state=" + q["state"]));
        for (int fd : open) ::close(fd);
    });
    auto done = finished(pending);
    ASSERT_TRUE(done.ok()) << session::debug_session_error(done.error());
    for (auto& t : tabs) t.join();
    tabs.clear();
    EXPECT_EQ(*held, 100);
    ASSERT_EQ(browser->pages.size(), 1u);
    EXPECT_EQ(browser->pages[0].status, 200);
    EXPECT_EQ(store->get("refresh_token"), "r1");
}

TEST_F(SignIn, DeadlineWhileManyConnectionsAreServed) {
    // 65 connections that send nothing are being served when the deadline
    // passes: the sign-in ends timed out, every connection is closed (each
    // reads the end of its stream) and nothing is touched after it is gone.
    start(std::chrono::seconds(30), {.sign_in_deadline = std::chrono::milliseconds(300),
                                     .connection_limit = std::chrono::seconds(600)});
    auto closed = std::make_shared<std::atomic<int>>(0);
    auto pending = start_sign_in(server->base_url(), [closed](const std::string& consent, Browser&) {
        std::vector<int> open;
        for (int i = 0; i < 65; ++i) {
            int fd = connect_loopback(port_of(query_of(consent)["redirect_uri"]));
            if (fd >= 0) open.push_back(fd);
        }
        for (int fd : open) {
            timeval wait{20, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char byte;
            // The end of the stream or a reset: closed by the listener.
            while (::read(fd, &byte, 1) > 0) {
            }
            if (errno != EAGAIN) closed->fetch_add(1);
            ::close(fd);
        }
    });
    auto done = finished(pending);
    for (auto& t : tabs) t.join();
    tabs.clear();
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().kind(), Kind::TimedOut);
    EXPECT_EQ(closed->load(), 65);
}

// The uid and gid of a second local user for the tests, added when missing.
std::optional<std::pair<uid_t, gid_t>> second_local_user() {
    static constexpr const char* name = "corvane-peer";
    if (getpwnam(name) == nullptr) {
        std::string add = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + name +
                          " >/dev/null 2>&1";
        if (std::system(add.c_str()) != 0) return std::nullopt;
    }
    const passwd* user = getpwnam(name);
    if (user == nullptr) return std::nullopt;
    return std::pair<uid_t, gid_t>{user->pw_uid, user->pw_gid};
}

TEST_F(SignIn, CallbackFromAnotherLocalUserIsRefused) {
    // Another user of the machine who read the consent address (state and
    // redirect are in the browser's command line) delivers a code of their
    // own first; the listener closes that connection unanswered, keeps
    // listening, and the real browser's callback signs in.
    if (geteuid() != 0) GTEST_SKIP() << "skipped: becoming a second local user needs root (useradd, setuid)";
    auto user = second_local_user();
    ASSERT_TRUE(user) << "useradd could not add the second local user";
    auto forger = std::make_shared<int>(-1);
    auto pending = start_sign_in(server->base_url(), [user, forger](const std::string& consent, Browser& b) {
        auto q = query_of(consent);
        std::string forged = "GET /callback?code=forged-code&state=" + q["state"] + " HTTP/1.1\r\n\r\n";
        unsigned short port = port_of(q["redirect_uri"]);
        pid_t child = ::fork();
        if (child == 0) {
            // Only system calls from here on: this is a copy of a threaded process.
            if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, user->second, user->second, user->second) != 0 ||
                ::syscall(SYS_setresuid, user->first, user->first, user->first) != 0)
                ::_exit(10);
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) ::_exit(11);
            timeval wait{20, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            if (::write(fd, forged.data(), forged.size()) != static_cast<ssize_t>(forged.size())) ::_exit(12);
            char answer[64];
            ssize_t n = ::read(fd, answer, sizeof answer);
            // 0: closed or reset without an answer; 2: left hanging.
            ::_exit(n > 0 ? 1 : n == 0 || errno != EAGAIN ? 0 : 2);
        }
        int status = 0;
        if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) *forger = WEXITSTATUS(status);
        b.pages.push_back(browse(q["redirect_uri"] + "?code=good-code&state=" + q["state"]));
    });
    auto done = finished(pending);
    for (auto& t : tabs) t.join();
    tabs.clear();
    EXPECT_EQ(*forger, 0) << "1: the other user's connection was answered; 2: it was left hanging; 1x: setup failed";
    ASSERT_TRUE(done.ok()) << session::debug_session_error(done.error());
    ASSERT_EQ(browser->pages.size(), 1u);
    EXPECT_EQ(browser->pages[0].status, 200);
    auto tokens = server->requests();
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].form()[1], (std::pair<std::string, std::string>{"code", "good-code"}));
    EXPECT_EQ(store->get("refresh_token"), "r1");
}

TEST_F(SignIn, ChildrenInheritNoDescriptorOfTheSession) {
    // While a sign-in listens with one connection being served, and the HTTP
    // client keeps a connection to the server, a child process holds none of
    // them (nor anything else of the process).
    start(std::chrono::seconds(30), {.connection_limit = std::chrono::seconds(600)});
    signed_in("a0", "r0");
    ASSERT_TRUE(request(get("/api/v1/me")).ok());
    auto inherited = std::make_shared<std::vector<std::string>>();
    auto pending = start_sign_in(server->base_url(), [inherited](const std::string& consent, Browser& b) {
        auto q = query_of(consent);
        std::string callback = q["redirect_uri"];
        int idle = connect_loopback(port_of(callback));
        // Answered on a later connection, so the idle one has been accepted.
        b.pages.push_back(browse(callback.substr(0, callback.find("/callback")) + "/favicon.ico"));
        *inherited = inherited_descriptors();
        b.pages.push_back(browse(callback + "?code=good-code&state=" + q["state"]));
        if (idle >= 0) ::close(idle);
    });
    auto done = finished(pending);
    ASSERT_TRUE(done.ok()) << session::debug_session_error(done.error());
    for (auto& t : tabs) t.join();
    tabs.clear();
    std::string listed;
    for (const auto& line : *inherited) listed += line + "\n";
    EXPECT_TRUE(inherited->empty()) << listed;
}

TEST_F(SignIn, DenialEndsTheSignInAndKeepsThePreviousSession) {
    signed_in("a0", "r0");
    auto pending = start_sign_in(server->base_url(), [](const std::string& consent, Browser& b) {
        auto q = query_of(consent);
        b.pages.push_back(browse(q["redirect_uri"] + "?error=access_denied&code=good-code&state=" + q["state"], "de"));
    });
    auto done = finished(pending);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().kind(), Kind::Denied);
    for (auto& t : tabs) t.join();
    tabs.clear();
    ASSERT_EQ(browser->pages.size(), 1u);
    EXPECT_EQ(browser->pages[0].status, 200);
    EXPECT_NE(browser->pages[0].body.find("Anmeldung nicht bestätigt"), std::string::npos);
    EXPECT_EQ(server->count("/api/v1/oauth/token"), 0);
    EXPECT_EQ(store->get("refresh_token"), "r0");
    EXPECT_EQ(state().access_token, "a0");
}

TEST_F(SignIn, NoCallbackBeforeTheDeadlineIsTimedOut) {
    start(std::chrono::seconds(30), {.sign_in_deadline = std::chrono::milliseconds(300)});
    std::string callback;
    auto pending = start_sign_in(server->base_url(), [&callback](const std::string& consent, Browser&) {
        callback = query_of(consent)["redirect_uri"];  // the browser never calls back
    });
    auto done = finished(pending);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().kind(), Kind::TimedOut);
    for (auto& t : tabs) t.join();
    tabs.clear();
    EXPECT_EQ(server->requests().size(), 0u);
    EXPECT_EQ(store->get("server"), std::nullopt);
    // The listener is closed: a late callback finds nobody.
    EXPECT_EQ(browse(callback + "?code=x&state=y").status, 0);
}

TEST_F(SignIn, DeadlineStartsOnceTheBrowserIsOpen) {
    // Opening the browser takes longer than the whole deadline; the
    // callback that follows at once still counts.
    start(std::chrono::seconds(30), {.sign_in_deadline = std::chrono::milliseconds(1000)});
    auto b = browser;
    std::function<bool(const std::string&)> opener = [this, b](const std::string& consent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        auto q = query_of(consent);
        tabs.emplace_back([q, b]() mutable {
            b->pages.push_back(browse(q["redirect_uri"] + "?code=good-code&state=" + q["state"]));
        });
        return true;
    };
    auto task = [this, opener = std::move(opener)]() mutable -> asio::awaitable<std::optional<Result<void, SessionError>>> {
        auto done = co_await session::sign_in(*session, server->base_url(), std::move(opener));
        co_return done;
    };
    auto pending = asio::co_spawn(runtime.executor(), std::move(task), asio::use_future);
    auto done = finished(pending);
    ASSERT_TRUE(done.ok()) << session::debug_session_error(done.error());
    EXPECT_EQ(store->get("refresh_token"), "r1");
}

TEST_F(SignIn, DeadlineAlsoEndsAConnectionBeingServed) {
    // A connection that sends nothing and a per-connection limit longer
    // than the deadline: the deadline still ends the sign-in.
    start(std::chrono::seconds(30), {.sign_in_deadline = std::chrono::milliseconds(300),
                                     .connection_limit = std::chrono::seconds(30)});
    struct Spare {
        boost::asio::io_context io;
        std::optional<tcp::socket> socket;  // goes before its io_context
    };
    auto spare = std::make_shared<Spare>();
    auto pending = start_sign_in(server->base_url(), [spare](const std::string& consent, Browser&) {
        std::string port = query_of(consent)["redirect_uri"].substr(std::string("http://127.0.0.1:").size());
        spare->socket.emplace(spare->io);
        spare->socket->connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(),
                                             static_cast<unsigned short>(std::stoi(port.substr(0, port.find('/'))))));
    });
    auto done = finished(pending);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().kind(), Kind::TimedOut);
}

TEST_F(SignIn, FailuresBeforeAndAfterTheBrowser) {
    struct Case {
        const char* name;
        std::string typed;
        bool opens;
        std::function<void(FakeApi&, MemoryStore&)> arrange;
        Kind error;
        int token_requests;
    } cases[] = {
        {"address refused", "ftp://example.com", true, nullptr, Kind::InvalidServer, 0},
        {"plain http elsewhere", "http://example.com", true, nullptr, Kind::InvalidServer, 0},
        {"browser cannot be opened", "<base>", false, nullptr, Kind::Browser, 0},
        {"code refused", "<base>", true,
         [](FakeApi& a, MemoryStore&) {
             a.token_answer = [](const TestRequest&) { return TestResponse::json(400, R"({"error":"invalid_grant"})"); };
         },
         Kind::Grant, 1},
        {"token endpoint fails", "<base>", true,
         [](FakeApi& a, MemoryStore&) { a.token_answer = [](const TestRequest&) { return TestResponse::json(503, "{}"); }; },
         Kind::Protocol, 1},
        {"credential store refuses", "<base>", true, [](FakeApi&, MemoryStore& s) { s.fail_writes(true); },
         Kind::KeyStore, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        api.reset();
        signed_in("a0", "r0");
        if (c.arrange) c.arrange(api, *store);
        std::string typed = c.typed == "<base>" ? server->base_url() : c.typed;
        bool opened = false;
        std::function<bool(const std::string&)> opener = [&, this](const std::string& consent) {
            opened = true;
            if (!c.opens) return false;
            auto q = query_of(consent);
            tabs.emplace_back([q]() mutable { browse(q["redirect_uri"] + "?code=good-code&state=" + q["state"]); });
            return true;
        };
        auto task = [&]() -> asio::awaitable<std::optional<Result<void, SessionError>>> {
            auto done = co_await session::sign_in(*session, typed, std::move(opener));
            co_return done;
        };
        auto f = asio::co_spawn(runtime.executor(), std::move(task), asio::use_future);
        auto done = finished(f);
        for (auto& t : tabs) t.join();
        tabs.clear();
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error().kind(), c.error);
        EXPECT_EQ(opened, c.error != Kind::InvalidServer) << "the browser opens only for an accepted address";
        EXPECT_EQ(server->count("/api/v1/oauth/token"), c.token_requests);
        // The session of before stays usable.
        EXPECT_EQ(state().access_token, "a0");
        EXPECT_EQ(store->get("refresh_token"), "r0");
    }
}

TEST_F(SignIn, UnreachableServerAtTheExchangeIsNetwork) {
    std::string base = server->base_url();
    auto pending = start_sign_in(base, [this](const std::string& consent, Browser& b) {
        server.reset();  // the server goes away between the consent and the exchange
        auto q = query_of(consent);
        b.pages.push_back(browse(q["redirect_uri"] + "?code=good-code&state=" + q["state"]));
    });
    auto done = finished(pending);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().kind(), Kind::Network);
    EXPECT_EQ(store->get("server"), std::nullopt);
}

}  // namespace
}  // namespace corvane::testing
