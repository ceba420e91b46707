// The HTTP client itself: where it runs, how long an answer may be, what a
// failure after the answer's head says, its sockets in child processes, and
// the reply record built while the body arrives.
#include "fake_api.hpp"

#include <boost/asio/io_context.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <set>
#include <thread>

extern char** environ;

namespace corvane::testing {
namespace {

using session::HttpClient;
using session::HttpError;
using session::HttpRequest;
using session::HttpResponse;

Result<HttpResponse, HttpError> send(Runtime& rt, const HttpClient& client, HttpRequest request) {
    return run_task(rt, [&]() { return client.send(request); });
}

HttpRequest get(const TestServer& server, std::string path, std::size_t max_body = 0) {
    HttpRequest r;
    r.url = server.base_url() + path;
    r.max_body = max_body;
    return r;
}

// ---------------------------------------------------------------- the answer bound

TEST(HttpClientBound, AnswersLongerThanTheBoundStopWithTooLarge) {
    struct Case {
        const char* name;
        TestResponse answer;
        std::size_t bound;
        bool ok;
    };
    auto sized = [](std::size_t n) { return TestResponse{200, {{"Content-Type", "text/plain"}}, std::string(n, 'x'), {}}; };
    auto unannounced = [&](std::size_t n) {
        TestResponse r = sized(n);
        r.close_delimited = true;
        return r;
    };
    auto claimed = [&](std::uint64_t n) {
        TestResponse r = sized(10);
        r.announced_length = n;
        return r;
    };
    const Case cases[] = {
        {"exactly the bound", sized(1000), 1000, true},
        {"one byte over", sized(1001), 1000, false},
        {"no bound", sized(100'000), 0, true},
        {"without Content-Length, within", unannounced(1000), 1000, true},
        {"without Content-Length, over", unannounced(200'000), 1000, false},
        {"a length claimed far beyond it", claimed(std::uint64_t{1} << 40), 1000, false},
    };
    Runtime rt{4, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server([&](const TestRequest&) { return c.answer; }, 2);
        auto client = HttpClient::build({std::chrono::seconds(30), false, rt.executor()});
        ASSERT_TRUE(client.ok());
        auto answer = send(rt, *client, get(server, "/x", c.bound));
        ASSERT_EQ(answer.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(answer->body, c.answer.body);
        } else {
            EXPECT_EQ(answer.error().kind, HttpError::Kind::TooLarge);
            EXPECT_EQ(answer.error().status, 200) << "the head had arrived";
        }
    }
}

TEST_F(SessionFixture, ApiAnswersBeyondTheirBoundAreNetworkErrors) {
    signed_in();
    api.api_answer = [](const TestRequest&) {
        TestResponse r{200, {{"Content-Type", "application/pdf"}}, "%PDF-", {}};
        r.announced_length = session::max_answer_body + 1;
        return r;
    };
    auto reply = request(get("/api/v1/files/huge"));
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind(), SessionError::Kind::Network);
    ASSERT_NE(reply.error().http_error(), nullptr);
    EXPECT_EQ(reply.error().http_error()->kind, HttpError::Kind::TooLarge);
}

// ---------------------------------------------------------------- failures after the head

TEST(HttpClientFailure, BodyThatBreaksOffCarriesTheStatusThatArrived) {
    Runtime rt{2, 2};
    TestServer server(
        [](const TestRequest& r) {
            TestResponse broken = TestResponse::json(r.target == "/ok" ? 200 : 503, R"({"access)");
            broken.announced_length = 1000;
            return broken;
        },
        2);
    auto client = HttpClient::build({std::chrono::seconds(30), false, rt.executor()});
    ASSERT_TRUE(client.ok());
    for (auto [path, status] : {std::pair{"/ok", 200}, std::pair{"/unavailable", 503}}) {
        auto answer = send(rt, *client, get(server, path));
        ASSERT_FALSE(answer.ok()) << path;
        EXPECT_EQ(answer.error().kind, HttpError::Kind::Transfer) << path;
        EXPECT_EQ(answer.error().status, status) << path;
    }
    HttpRequest nowhere;
    nowhere.url = "http://127.0.0.1:1/";
    auto refused = send(rt, *client, nowhere);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().status, 0) << "no answer arrived";
}

// ---------------------------------------------------------------- request after request

// One client, one request at a time, so every request after the first goes
// out on the handle and connection that the one before used: each sends
// its own method, headers and body and nothing of an earlier request's, and
// gets its own answer, whatever came before it (a HEAD, a body, an answer
// that was cut short).
TEST(HttpClientSequence, EachRequestSendsOnlyWhatItAsksFor) {
    Runtime rt{2, 2};
    TestServer server(
        [](const TestRequest& r) {
            if (r.target == "/long") return TestResponse{200, {{"Content-Type", "text/plain"}}, std::string(5000, 'l'), {}};
            TestResponse answer{200, {{"Content-Type", "text/plain"}}, r.method == "HEAD" ? "" : r.method + " " + r.target, {}};
            return answer;
        },
        2);
    auto client = HttpClient::build({std::chrono::seconds(30), false, rt.executor()});
    ASSERT_TRUE(client.ok());
    struct Case {
        const char* method;
        const char* path;
        std::vector<session::HttpHeader> headers;
        std::optional<std::string> body;  // none: no body; "" with send_body
        // What the server sees.
        const char* content_type;  // null: no Content-Type
        const char* content_length;  // null: no Content-Length
        // What comes back: the answer's body, or none for a TooLarge failure.
        std::optional<std::string> answer;
        std::size_t max_body = 0;
    };
    const Case cases[] = {
        {"POST", "/a", {{"Content-Type", "text/plain"}, {"X-One", "1"}}, "x=1", "text/plain", "3", "POST /a"},
        {"GET", "/b", {}, std::nullopt, nullptr, nullptr, "GET /b"},
        {"HEAD", "/c", {{"X-Two", "2"}}, std::nullopt, nullptr, nullptr, ""},
        {"GET", "/d", {}, std::nullopt, nullptr, nullptr, "GET /d"},
        {"PUT", "/e", {}, "", nullptr, "0", "PUT /e"},
        {"DELETE", "/f", {}, std::nullopt, nullptr, nullptr, "DELETE /f"},
        {"GET", "/f2", {}, std::nullopt, nullptr, nullptr, "GET /f2"},
        {"PATCH", "/g", {}, "p", nullptr, "1", "PATCH /g"},
        {"GET", "/long", {}, std::nullopt, nullptr, nullptr, std::nullopt, 100},
        {"POST", "/h", {{"X-Three", "3"}}, "{}", nullptr, "2", "POST /h"},
        {"GET", "/i", {{"X-One", ""}}, std::nullopt, nullptr, nullptr, "GET /i"},
        {"GET", "/j", {}, std::nullopt, nullptr, nullptr, "GET /j"},
        {"DELETE", "/k", {}, std::nullopt, nullptr, nullptr, "DELETE /k"},
    };
    const char* const extra[] = {"X-One", "X-Two", "X-Three"};
    std::size_t seen_before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        HttpRequest r;
        r.method = c.method;
        r.url = server.base_url() + c.path;
        r.headers = c.headers;
        if (c.body) {
            r.body = *c.body;
            r.send_body = true;
        }
        r.max_body = c.max_body;
        auto answer = send(rt, *client, r);
        if (c.answer) {
            ASSERT_TRUE(answer.ok()) << session::debug_http_error(answer.error());
            EXPECT_EQ(answer->status, 200);
            EXPECT_EQ(answer->body, *c.answer);
        } else {
            ASSERT_FALSE(answer.ok());
            EXPECT_EQ(answer.error().kind, HttpError::Kind::TooLarge);
        }
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), seen_before + 1);
        seen_before = requests.size();
        const TestRequest& seen = requests.back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.target, c.path);
        EXPECT_EQ(seen.body, c.body.value_or(""));
        auto header = [&](const char* name) -> std::optional<std::string> {
            if (const std::string* v = seen.header(name)) return *v;
            return std::nullopt;
        };
        auto expected = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        EXPECT_EQ(header("Content-Type"), expected(c.content_type));
        EXPECT_EQ(header("Content-Length"), expected(c.content_length));
        for (const char* name : extra) {
            auto asked = std::find_if(c.headers.begin(), c.headers.end(), [&](const auto& h) { return h.name == name; });
            EXPECT_EQ(header(name), asked == c.headers.end() ? std::nullopt : std::optional<std::string>(asked->value))
                << name;
        }
    }
    EXPECT_LE(server.connections(), 2) << "the requests share the kept connection (the cut-short one may close it)";
}

// ---------------------------------------------------------------- where it runs

// Many transfers at once from tasks on several workers, each answered with
// its own body; the kept connections are shared between them.
TEST(HttpClientRunTime, ConcurrentTransfersEachGetTheirOwnAnswer) {
    Runtime rt{4, 2};
    TestServer server(
        [](const TestRequest& r) {
            TestResponse answer{200, {{"Content-Type", "text/plain"}}, r.target + std::string(r.target.size() * 997, '.'), {}};
            answer.delay = std::chrono::milliseconds(r.target.size() % 3);
            return answer;
        },
        8);
    auto client = HttpClient::build({std::chrono::seconds(30), false, rt.executor()});
    ASSERT_TRUE(client.ok());
    constexpr int kTasks = 48, kEach = 5;
    std::atomic<int> right{0}, done{0};
    for (int t = 0; t < kTasks; ++t) {
        rt.spawn([&, t]() -> asio::awaitable<void> {
            for (int i = 0; i < kEach; ++i) {
                std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
                auto answer = co_await client->send(get(server, path));
                if (answer.ok() && answer->body == path + std::string(path.size() * 997, '.')) ++right;
            }
            ++done;
        });
    }
    ASSERT_TRUE(eventually([&] { return done == kTasks; }, std::chrono::seconds(60)));
    EXPECT_EQ(right, kTasks * kEach);
    EXPECT_LT(server.connections(), kTasks * kEach) << "connections are kept and reused";
}

// A task that the client resumes may keep its thread for as long as it
// likes: another task's transfer, whether in flight already or started
// meanwhile from the pool's other thread, is still answered.
TEST(HttpClientRunTime, ATaskThatKeepsItsThreadHoldsUpNoOtherTransfer) {
    for (bool other_first : {true, false}) {
        SCOPED_TRACE(other_first ? "the other transfer is in flight already" : "the other transfer starts meanwhile");
        Runtime rt{2, 2};
        std::atomic<bool> keeping{false}, other_answered{false}, kept_done{false}, other_sent{false};
        TestServer server(
            [&](const TestRequest& r) {
                // The other answer comes only once the first task keeps its thread.
                if (r.target == "/other" && other_first) eventually([&] { return keeping.load(); }, std::chrono::seconds(30));
                return TestResponse::json(200, "\"" + r.target + "\"");
            },
            4);
        auto client = HttpClient::build({std::chrono::seconds(30), false, rt.executor()});
        ASSERT_TRUE(client.ok());
        auto other = [&]() -> asio::awaitable<void> {
            other_sent = true;
            auto answer = co_await client->send(get(server, "/other"));
            other_answered = answer.ok() && answer->body == "\"/other\"";
        };
        if (other_first) {
            rt.spawn(other);
            ASSERT_TRUE(eventually([&] { return other_sent.load(); }, std::chrono::seconds(30)));
        }
        rt.spawn([&]() -> asio::awaitable<void> {
            auto answer = co_await client->send(get(server, "/keeper"));
            if (!answer.ok()) co_return;
            keeping = true;
            // Holds this thread until the other answer has arrived elsewhere.
            eventually([&] { return other_answered.load(); }, std::chrono::seconds(30));
            kept_done = true;
        });
        if (!other_first) {
            ASSERT_TRUE(eventually([&] { return keeping.load(); }, std::chrono::seconds(30)));
            rt.spawn(other);
        }
        ASSERT_TRUE(eventually([&] { return kept_done.load(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(other_answered);
    }
}

// A name of this machine's loopback address other than "localhost" (which
// curl answers itself), from /etc/hosts; empty when there is none.
std::string loopback_host_name() {
    std::ifstream hosts("/etc/hosts");
    std::string line;
    while (std::getline(hosts, line)) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string address, name;
        if (!(fields >> address) || address != "127.0.0.1") continue;
        while (fields >> name)
            if (name != "localhost" && !name.ends_with(".localhost")) return name;
    }
    return {};
}

// Names resolved first: the resolver's own sockets come and go beside the
// connections, and their descriptor numbers are taken again at once.
TEST(HttpClientRunTime, HostNamesAreResolvedAndAnsweredAgainAndAgain) {
    std::string name = loopback_host_name();
    if (name.empty()) GTEST_SKIP() << "no name of 127.0.0.1 besides localhost in /etc/hosts";
    Runtime rt{2, 2};
    auto client = HttpClient::build({std::chrono::seconds(30), false, rt.executor()});
    ASSERT_TRUE(client.ok());
    for (int i = 0; i < 6; ++i) {
        // A server on a new port each time: a name that curl has not resolved yet.
        TestServer server([](const TestRequest& r) { return TestResponse::json(200, "\"" + r.target + "\""); }, 1);
        HttpRequest r;
        r.url = "http://" + name + ":" + std::to_string(server.port()) + "/n" + std::to_string(i);
        auto answer = send(rt, *client, r);
        ASSERT_TRUE(answer.ok()) << i << ": " << session::debug_http_error(answer.error());
        EXPECT_EQ(answer->body, "\"/n" + std::to_string(i) + "\"");
    }
}

// A client on a single-threaded context whose last copy goes away inside a
// task on that context: nothing of it is left waiting, so the context runs
// out of work and its run ends.
TEST(HttpClientRunTime, LastCopyDroppedOnItsOwnExecutorLeavesNothingBehind) {
    TestServer server([](const TestRequest&) { return TestResponse::json(200, "{}"); }, 2);
    asio::io_context io;
    std::optional<Result<HttpResponse, HttpError>> seen;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            auto client = HttpClient::build({std::chrono::seconds(30), false, io.get_executor()});
            if (!client) co_return;
            auto answer = co_await client->send(get(server, "/x"));
            seen.emplace(std::move(answer));
            // The client (and its kept connection and timer) ends here.
        },
        asio::detached);
    std::thread runner([&] { io.run(); });
    runner.join();  // returns only once no wait of the client is pending
    ASSERT_TRUE(seen.has_value());
    ASSERT_TRUE(seen->ok());
    EXPECT_EQ((*seen)->status, 200);
}

// Without an executor the client runs a thread of its own; building and
// dropping many such clients, with and without a kept connection, joins
// each thread cleanly.
TEST(HttpClientRunTime, ClientsWithAThreadOfTheirOwnEndCleanly) {
    Runtime rt{2, 2};
    TestServer server([](const TestRequest&) { return TestResponse::json(200, "{}"); }, 2);
    for (int i = 0; i < 20; ++i) {
        auto client = HttpClient::build({std::chrono::seconds(30)});
        ASSERT_TRUE(client.ok());
        if (i % 2 == 0) {
            auto answer = send(rt, *client, get(server, "/x"));
            ASSERT_TRUE(answer.ok());
        }
    }
}

// ---------------------------------------------------------------- child processes

// "socket:[inode]" of each of this process's descriptors that is a socket,
// leaving out the test server's own (bound to its port).
std::set<std::string> socket_links(std::uint16_t server_port = 0) {
    std::set<std::string> links;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return links;
    while (dirent* e = readdir(dir)) {
        char target[256] = {};
        std::string path = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0 || !std::string_view(target, n).starts_with("socket:")) continue;
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        int fd = std::atoi(e->d_name);
        if (server_port != 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
            local.ss_family == AF_INET && ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) == server_port)
            continue;
        links.emplace(target, n);
    }
    closedir(dir);
    return links;
}

// The socket links a child started now holds, as it lists them itself.
std::set<std::string> child_socket_links() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child lists its own descriptors (its stdout is the pipe).
    const char* argv[] = {"/bin/sh", "-c", "for f in /proc/self/fd/*; do readlink \"$f\"; done", nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
    close(out[0]);
    if (spawned == 0) waitpid(pid, nullptr, 0);
    std::set<std::string> links;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (line.starts_with("socket:")) links.insert(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return links;
}

TEST(HttpClientChildren, ChildProcessesInheritNoneOfItsSockets) {
    Runtime rt{2, 2};
    TestServer server([](const TestRequest&) { return TestResponse::json(200, "{}"); }, 2);
    std::set<std::string> before = socket_links();
    for (bool own_thread : {false, true}) {
        SCOPED_TRACE(own_thread ? "a thread of its own" : "the run time's executor");
        auto client = own_thread ? HttpClient::build({std::chrono::seconds(30)})
                                 : HttpClient::build({std::chrono::seconds(30), false, rt.executor()});
        ASSERT_TRUE(client.ok());
        ASSERT_TRUE(send(rt, *client, get(server, "/x")).ok());  // the connection stays open
        std::set<std::string> mine;
        for (const std::string& link : socket_links(server.port()))
            if (!before.contains(link)) mine.insert(link);
        ASSERT_GE(mine.size(), 3u) << "the kept connection and curl's own socket pair";
        std::set<std::string> inherited = child_socket_links();
        for (const std::string& link : mine) EXPECT_FALSE(inherited.contains(link)) << link;
    }
}

// ---------------------------------------------------------------- the reply record, piece by piece

TEST(ReplyBody, PieceByPieceEqualsTheWholeBody) {
    std::string bytes;
    for (int i = 0; i < 70'000; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
    const std::string invalid_utf8 = "ok \xC3\xA9 \xE2\x82 \xF0\x9F\x98\x80 \xFF end";
    struct Case {
        const char* content_type;  // null: no Content-Type
        std::string body;
    };
    const Case cases[] = {
        {"application/octet-stream", ""},
        {"application/octet-stream", bytes.substr(0, 1)},
        {"application/octet-stream", bytes.substr(0, 2)},
        {"application/octet-stream", bytes.substr(0, 3)},
        {"application/octet-stream", bytes.substr(0, 4)},
        {"image/png", bytes.substr(0, 65'537)},
        {"image/png", bytes},
        {"application/json", invalid_utf8},
        {nullptr, invalid_utf8},
        {"text/html", bytes.substr(0, 5000)},
        {"", bytes.substr(0, 11)},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{16384}}) {
            SCOPED_TRACE(std::string(c.content_type ? c.content_type : "(none)") + ", " +
                         std::to_string(c.body.size()) + " bytes in pieces of " + std::to_string(piece));
            HttpResponse head;
            head.status = 200;
            if (c.content_type) head.headers.push_back({"Content-Type", c.content_type});
            head.headers.push_back({"Content-Length", std::to_string(c.body.size())});
            session::ReplyBody body;
            for (std::size_t at = 0; at < c.body.size(); at += piece)
                body.add(std::string_view(c.body).substr(at, piece), head);
            HttpResponse whole = head;
            whole.body = c.body;
            EXPECT_EQ(body.reply(head), session::api_response_from(whole));
        }
    }
}

}  // namespace
}  // namespace corvane::testing
