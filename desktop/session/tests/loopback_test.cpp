// The loopback listener's pieces: which request is the callback, which
// language the page speaks, what the answer holds, and how one connection
// is read (the 16 KiB cut, the per-connection time limit).
#include "helpers.hpp"
#include "internal.hpp"
#include "page_template.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <future>
#include <thread>
#include <vector>

namespace corvane::session {
namespace {

using Kind = CallbackOutcome::Kind;
using tcp = asio::ip::tcp;

// The value that parse_callback and serve_connection are told to expect. It mixes a capital, small
// letters, a digit, "-" and "_", so the table below can change one letter's case, write the hyphen
// as %2D or append a letter and see whether the comparison is exact.
constexpr std::string_view state = "S7x-_state";

// Polls until the lookup finds nothing; false after ten seconds.
template <class F>
bool eventually_none(F lookup) {
    // The deadline is looked at only after a lookup that still found something, so a lookup that
    // comes back empty counts as success even if it ran past the deadline. The steady clock keeps
    // changes of the system time out of the wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lookup().has_value()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The target goes in exactly as written, with no escaping, so each case spells out its own percent
// escapes. The empty line at the end makes the header block complete; cases about other line ends
// or a missing version write their request by hand.
std::string get(std::string_view target) { return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// ---------------------------------------------------------------- parse_callback

TEST(ParseCallback, Table) {
    // Only rows of kind Code fill in the expected code; the others leave it at "" and it is not
    // compared. A code is decoded as a form field: in a%2Bb+c%3D the bare "+" becomes a space, %2B
    // a "+" and %3D a "=", giving "a+b c=". Decoding the escapes first and the plus signs
    // afterwards would wrongly give "a b c=".
    struct Case {
        const char* name;
        std::string request;
        Kind kind;
        const char* code = "";
    } cases[] = {
        {"state and code", get("/callback?code=abc&state=S7x-_state"), Kind::Code, "abc"},
        {"order does not matter, other names ignored", get("/callback?x=1&state=S7x-_state&code=abc&scope=a"),
         Kind::Code, "abc"},
        {"code decoded as a form field", get("/callback?state=S7x-_state&code=a%2Bb+c%3D"), Kind::Code, "a+b c="},
        {"invalid UTF-8 in the code is replaced", get("/callback?state=S7x-_state&code=%FFz"), Kind::Code,
         "\xef\xbf\xbdz"},
        {"state written with escapes", get("/callback?state=S7x%2D_state&code=abc"), Kind::Code, "abc"},
        {"empty pieces skipped", get("/callback?&&state=S7x-_state&&code=abc&"), Kind::Code, "abc"},
        {"the last state counts", get("/callback?state=other&code=abc&state=S7x-_state"), Kind::Code, "abc"},
        {"the last state counts, wrong last", get("/callback?state=S7x-_state&code=abc&state=other"), Kind::Invalid},
        {"the last code counts", get("/callback?code=one&state=S7x-_state&code=two"), Kind::Code, "two"},
        {"no HTTP version", "GET /callback?state=S7x-_state&code=abc", Kind::Code, "abc"},
        {"bare LF line end", "GET /callback?state=S7x-_state&code=abc HTTP/1.1\nHost: x\n\n", Kind::Code, "abc"},
        {"error with a code is a denial", get("/callback?state=S7x-_state&code=abc&error=access_denied"),
         Kind::Denied},
        {"error without a value", get("/callback?error&state=S7x-_state"), Kind::Denied},
        {"error with another state", get("/callback?error=access_denied&state=other"), Kind::Invalid},
        {"empty code", get("/callback?state=S7x-_state&code="), Kind::Invalid},
        {"code without =", get("/callback?state=S7x-_state&code"), Kind::Invalid},
        {"no code", get("/callback?state=S7x-_state"), Kind::Invalid},
        {"no state", get("/callback?code=abc"), Kind::Invalid},
        {"state differs in case", get("/callback?state=s7x-_state&code=abc"), Kind::Invalid},
        {"state with a tail", get("/callback?state=S7x-_statex&code=abc"), Kind::Invalid},
        {"names are case-sensitive", get("/callback?STATE=S7x-_state&CODE=abc"), Kind::Invalid},
        {"no query", get("/callback"), Kind::Invalid},
        {"favicon", get("/favicon.ico"), Kind::Invalid},
        {"trailing slash", get("/callback/?state=S7x-_state&code=abc"), Kind::Invalid},
        {"another method", "POST /callback?state=S7x-_state&code=abc HTTP/1.1\r\n\r\n", Kind::Invalid},
        {"method in lower case", "get /callback?state=S7x-_state&code=abc HTTP/1.1\r\n\r\n", Kind::Invalid},
        {"no target", "GET\r\n\r\n", Kind::Invalid},
        {"empty request", "", Kind::Invalid},
        {"callback only on a later line", "GET / HTTP/1.1\r\nGET /callback?state=S7x-_state&code=abc\r\n\r\n",
         Kind::Invalid},
    };
    // The rows also fix which parameter outranks which. The state is decisive first:
    // error=access_denied with state=other is Invalid, not Denied. With the right state an error
    // wins over a code, even an error without a value, and only then does a non-empty code give
    // Code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CallbackOutcome outcome = parse_callback(c.request, state);
        // The checks are EXPECT rather than ASSERT, so one failing row does not hide the rows
        // after it; SCOPED_TRACE adds the row's name to the message.
        EXPECT_EQ(outcome.kind, c.kind);
        if (c.kind == Kind::Code) EXPECT_EQ(outcome.code, c.code);
    }
}

// ---------------------------------------------------------------- Accept-Language

TEST(PageLanguage, ChosenFromAcceptLanguage) {
    // The rows cover the weights and the name matching. In "fr-FR,de;q=0.3" French has weight 1
    // but no page, so de is chosen in spite of its lower weight. In "de;q=0.5,ru;q=0.5" the
    // weights are equal and the language listed first is expected. A weight of 0 rules a language
    // out, and English is left when nothing else is chosen.
    struct Case {
        const char* header;  // the whole header line, or "" for none
        PageLanguage language;
    } cases[] = {
        {"Accept-Language: ru-RU,ru;q=0.9,en;q=0.8", PageLanguage::Ru},
        {"Accept-Language: de;q=0.5,ru;q=0.5", PageLanguage::De},
        {"Accept-Language: fr", PageLanguage::En},
        {"Accept-Language: fr-FR,de;q=0.3", PageLanguage::De},
        {"Accept-Language: en;q=0,de;q=0", PageLanguage::En},
        {"Accept-Language: ru;q=0", PageLanguage::En},
        {"Accept-Language: DE", PageLanguage::De},
        {"ACCEPT-LANGUAGE: ru", PageLanguage::Ru},
        {"accept-language:ru", PageLanguage::Ru},
        {"Accept-Language:   de-AT ; q=0.7 , ru ; q=0.6", PageLanguage::De},
        {"Accept-Language: de;q=0.4,ru;q=0.6", PageLanguage::Ru},
        {"Accept-Language: de;level=1,ru;q=0.9", PageLanguage::De},  // no q= parameter: weight 1
        {"Accept-Language: de;level=1;q=0.2,ru;q=0.3", PageLanguage::Ru},
        {"Accept-Language: ru;q=1.5,de;q=0.1", PageLanguage::De},  // above 1 never chooses
        {"Accept-Language: ru;q=abc,de;q=0.1", PageLanguage::De},  // unreadable weight is 0
        {"Accept-Language: deu,rus", PageLanguage::En},            // primary subtags of three letters
        {"Accept-Language: *", PageLanguage::En},
        {"Accept-Language: ", PageLanguage::En},
        {"Accept-Languages: de", PageLanguage::En},  // another header name
        {"X-Accept-Language: de", PageLanguage::En},
        {"", PageLanguage::En},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // The Host line comes first, so the language line has to be found among other headers and
        // not just directly after the request line.
        std::string request = "GET /callback HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // An empty header adds nothing at all. Appending just its CR LF would put an empty line
        // here and end the header block early, which is a different request from one without the
        // header.
        if (*c.header != '\0') request += std::string(c.header) + "\r\n";
        request += "\r\n";
        EXPECT_EQ(page_language(request), c.language);
    }
    // The first such line counts.
    EXPECT_EQ(page_language("GET / HTTP/1.1\r\nAccept-Language: ru\r\nAccept-Language: de\r\n\r\n"), PageLanguage::Ru);
}

// ---------------------------------------------------------------- the answer

TEST(ConfirmationAnswer, StatusHeadersAndPage) {
    // The request has no Accept-Language line, so the English page is expected in every row. Its
    // state and code need not match anything, because the outcome is handed over separately.
    const std::string request = get("/callback?state=x&code=y");
    // Denied is answered with 200, like a code; only a request that is not recognised gets 400.
    // The empty icon_class of the first row leaves the attribute as class="icon " with its
    // trailing space, and the search below expects exactly that.
    struct Case {
        CallbackOutcome outcome;
        const char* status;
        const char* title;
        const char* icon_class;
        const char* icon;
    } cases[] = {
        {CallbackOutcome::with_code("c"), "HTTP/1.1 200 OK", "Return to Brindlecast", "", "m5 12 4 4L19 6"},
        {CallbackOutcome::denied(), "HTTP/1.1 200 OK", "Sign-in not confirmed", "icon--neutral",
         "M6 6l12 12M18 6 6 18"},
        {CallbackOutcome::invalid(), "HTTP/1.1 400 Bad Request", "Request not recognised", "icon--error",
         "M6 6l12 12M18 6 6 18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::string answer = confirmation_answer(request, c.outcome);
        // The first empty line separates head and page. The ASSERT that follows has to stop the
        // test when there is none, since npos + 2 and npos + 4 would wrap round to small offsets
        // and cut the answer at meaningless places.
        std::size_t split = answer.find("\r\n\r\n");
        ASSERT_NE(split, std::string::npos);
        // split + 2 keeps the CR LF that ends the last header line, so the head is a run of
        // complete lines; split + 4 skips the whole separator, so the page starts at its first
        // byte.
        std::string head = answer.substr(0, split + 2);
        std::string page = answer.substr(split + 4);
        // The head is compared as a whole, so a header that is added, dropped, moved or reworded
        // fails the test. Content-Length must be the number of bytes, not of characters: the "·"
        // in the title alone takes two bytes in UTF-8.
        EXPECT_EQ(head, std::string(c.status) + "\r\n" + "Content-Type: text/html; charset=utf-8\r\n" +
                            "Content-Length: " + std::to_string(page.size()) + "\r\n" +
                            "Cache-Control: no-store\r\n"
                            "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; img-src data:; "
                            "base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n"
                            "Referrer-Policy: no-referrer\r\n"
                            "X-Content-Type-Options: nosniff\r\n"
                            "Connection: close\r\n");
        // The body is exactly what confirmation_page returns for the same arguments, which lets
        // the language test below call that function without taking an answer apart.
        EXPECT_EQ(page, confirmation_page(request, c.outcome));
        EXPECT_EQ(page.find("{{"), std::string::npos) << "every placeholder is replaced";
        EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
        EXPECT_NE(page.find("<title>" + std::string(c.title) + " · Brindlecast</title>"), std::string::npos);
        // The "<" after the title makes sure that the heading ends there and holds nothing more
        // than the title.
        EXPECT_NE(page.find("id=\"page-title\">" + std::string(c.title) + "<"), std::string::npos);
        EXPECT_NE(page.find("class=\"icon " + std::string(c.icon_class) + "\""), std::string::npos);
        EXPECT_NE(page.find("d=\"" + std::string(c.icon) + "\""), std::string::npos);
        // The policy in the head has default-src 'none' and names no source for scripts, so a
        // browser would not run one; the page has to work without.
        EXPECT_EQ(page.find("<script"), std::string::npos);
    }
}

TEST(ConfirmationPage, SpeaksTheChosenLanguage) {
    // The texts are looked up as UTF-8 bytes, so the page must hold its umlauts and Cyrillic
    // letters directly; an entity such as &uuml; would not match. The "fr" row expects lang "en",
    // because a language without a page of its own falls back to English.
    struct Case {
        const char* accept;
        CallbackOutcome outcome;
        const char* lang;
        std::vector<const char*> texts;
    } cases[] = {
        {"de", CallbackOutcome::with_code("c"), "de",
         {"Zurück zu Brindlecast", "Bestätigung erhalten", "Die Bestätigung ist eingegangen. Die App setzt die Anmeldung fort.",
          "Sie können diesen Tab schließen",
          "Falls Brindlecast nicht erscheint, wechseln Sie manuell zum App-Fenster.", "Anmeldebestätigung"}},
        {"de", CallbackOutcome::denied(), "de",
         {"Anmeldung nicht bestätigt", "Keine Bestätigung erhalten", "Wie geht es weiter?",
          "Kehren Sie zu Brindlecast zurück und versuchen Sie es erneut."}},
        {"ru", CallbackOutcome::invalid(), "ru",
         {"Запрос не распознан", "Не удалось подтвердить вход", "Этот запрос не относится к текущей попытке входа.",
          "Что дальше", "Вернитесь в Brindlecast и при необходимости начните вход заново.", "Подтверждение входа"}},
        {"ru", CallbackOutcome::with_code("c"), "ru",
         {"Вернитесь в Brindlecast", "Подтверждение получено. Приложение продолжит вход.", "Эту вкладку можно закрыть",
          "Если окно Brindlecast не появилось, переключитесь в него вручную."}},
        {"fr", CallbackOutcome::denied(), "en",
         {"Confirmation not received", "Access to the app could not be confirmed. You can close this tab.",
          "What happens next", "Return to Brindlecast and try signing in again.", "Sign-in confirmation"}},
    };
    for (const auto& c : cases) {
        // The first text names the row in failure messages, so every row needs at least one text.
        SCOPED_TRACE(std::string(c.accept) + " " + c.texts[0]);
        std::string request = "GET /callback HTTP/1.1\r\nAccept-Language: " + std::string(c.accept) + "\r\n\r\n";
        std::string page = confirmation_page(request, c.outcome);
        EXPECT_NE(page.find("<html lang=\"" + std::string(c.lang) + "\">"), std::string::npos);
        for (const char* text : c.texts) EXPECT_NE(page.find(text), std::string::npos) << text;
    }
}

TEST(ConfirmationPage, TemplateIsOneSelfContainedDocument) {
    // With this beginning the first line feed is at byte 16, after the 15 characters of the
    // doctype and the CR, so the index at - 1 in the loop below stays inside the template.
    EXPECT_TRUE(confirmation_template.starts_with("<!doctype html>\r\n"));
    EXPECT_TRUE(confirmation_template.ends_with("</html>\r\n"));
    EXPECT_NE(confirmation_template.find("<img src=\"data:image/"), std::string_view::npos) << "the logo is embedded";
    // Every line ends in CR LF.
    for (std::size_t at = confirmation_template.find('\n'); at != std::string_view::npos;
         at = confirmation_template.find('\n', at + 1))
        ASSERT_EQ(confirmation_template[at - 1], '\r') << "at byte " << at;
    // No outside resource: the only addresses are data: ones.
    EXPECT_EQ(confirmation_template.find("src=\"http"), std::string_view::npos);
    // Without an href the page can neither link to another address nor load a stylesheet from one.
    EXPECT_EQ(confirmation_template.find("href="), std::string_view::npos);
    // In CSS, url( is how a background image or a font would be fetched.
    EXPECT_EQ(confirmation_template.find("url("), std::string_view::npos);
}

// ---------------------------------------------------------------- one connection

// A listener on 127.0.0.1 whose one accepted connection is served by
// serve_connection on a run time's worker; the peer is a blocking socket
// whose reads give up after 10 seconds.
class Connection : public ::testing::Test {
protected:
    Runtime runtime{2, 1};
    // Nobody runs this context. The peer uses only blocking calls, which need no run(). It has to
    // be declared before the peer, which is built on it and must be destroyed first.
    asio::io_context client_io;
    // Holds no shared state until open() has been called, so served() is valid only after that.
    // Its get() takes the result out, so a test asks for the outcome once.
    std::future<std::optional<CallbackOutcome>> outcome;
    tcp::socket peer{client_io};

    // The acceptor is bound and listening before the coroutine is spawned and before the peer
    // connects. The connect therefore succeeds even if the worker has not reached async_accept
    // yet; the connection waits in the backlog. Port 0 lets the kernel choose a free port, so runs
    // do not collide.
    void open(std::chrono::milliseconds limit) {
        auto acceptor =
            std::make_shared<tcp::acceptor>(runtime.executor(), tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        // Read before the coroutine starts, because from then on the acceptor is in use on a
        // worker thread.
        auto port = acceptor->local_endpoint().port();
        // Both captures are by value, since open() returns long before the coroutine ends: the
        // shared pointer keeps the acceptor alive and the limit is copied. The closure itself is
        // moved into co_spawn, which keeps it for as long as the coroutine runs.
        auto serve = [acceptor, limit]() -> asio::awaitable<std::optional<CallbackOutcome>> {
            auto socket = std::make_shared<tcp::socket>(acceptor->get_executor());
            co_await acceptor->async_accept(*socket, asio::use_awaitable);
            CallbackOutcome served = co_await serve_connection(socket, state, limit);
            co_return served;
        };
        outcome = asio::co_spawn(runtime.executor(), std::move(serve), asio::use_future);
        peer.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        timeval wait{10, 0};
        setsockopt(peer.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }

    // Blocks until all bytes are handed to the kernel, so the view only has to last for the call.
    // A failed write throws and fails the test.
    void send(std::string_view bytes) { asio::write(peer, asio::buffer(bytes)); }

    // Everything up to the server's end of the connection.
    std::string answer() {
        // The buffer has no upper bound, so the read below ends only with an error, and end of
        // file is the good one. A connection that was reset instead of closed in order shows up as
        // another code and fails the check.
        std::string got;
        boost::system::error_code ec;
        asio::read(peer, asio::dynamic_buffer(got), ec);
        EXPECT_EQ(ec, asio::error::eof) << ec.message();
        return got;
    }

    // An empty result means that serving did not finish within ten seconds, so a stuck server
    // becomes a failed test and not a hang. An exception thrown while serving comes out of get().
    std::optional<CallbackOutcome> served() {
        if (outcome.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
        return outcome.get();
    }
};

TEST_F(Connection, AnswersOneRequestAndCloses) {
    open(std::chrono::seconds(10));
    send("GET /callback?state=S7x-_state&code=abc HTTP/1.1\r\nAccept-Language: de\r\n\r\n");
    // The peer keeps its own side open, so the fact that this read comes to an end shows that the
    // server closed the connection by itself.
    std::string got = answer();
    EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\n")) << got.substr(0, 40);
    EXPECT_NE(got.find("Zurück zu Brindlecast"), std::string::npos);
    auto result = served();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, Kind::Code);
    EXPECT_EQ(result->code, "abc");
}

TEST_F(Connection, RequestInPiecesIsCollected) {
    open(std::chrono::seconds(10));
    // The cuts are placed where collecting could go wrong: the first inside the state value, the
    // second between the CR and the LF of the empty-line marker, so the end of the header block
    // has to be found across two reads. The pauses make separate arrival likely; the expected
    // result is the same if pieces arrive joined.
    send("GET /callback?state=S7x-_st");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send("ate&code=abc HTTP/1.1\r\nHost: x\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send("\n\r\n");
    EXPECT_TRUE(answer().starts_with("HTTP/1.1 200 OK\r\n"));
    auto result = served();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->code, "abc");
}

TEST_F(Connection, HeaderBlockWithoutEndIsCutAfterSixteenKibibytes) {
    // The peer never ends its header block and keeps the connection open;
    // reading stops once 16 KiB have arrived, long before the limit.
    open(std::chrono::seconds(60));
    // The filler alone passes 16,384 bytes by 3,616, so the cut falls inside it and the request
    // line before it is complete. That is why the code is still recognised.
    send("GET /callback?state=S7x-_state&code=abc HTTP/1.1\r\nX-Filler: " + std::string(20'000, 'a'));
    // served() waits ten seconds and the limit is sixty, so a server that read on until its limit
    // would give no result here. The answer is not read, because closing a socket with unread
    // bytes can reach the peer as a reset, which answer() would report.
    auto result = served();
    ASSERT_TRUE(result.has_value()) << "still reading";
    EXPECT_EQ(result->kind, Kind::Code);
}

TEST_F(Connection, SilentConnectionIsAnsweredAfterItsLimit) {
    // The peer neither sends nor closes, so only the limit can end the read. What has arrived by
    // then is nothing, and an empty request is Invalid, as in the ParseCallback table; hence the
    // 400.
    open(std::chrono::milliseconds(100));
    std::string got = answer();  // the peer sends nothing at all
    EXPECT_TRUE(got.starts_with("HTTP/1.1 400 Bad Request\r\n")) << got.substr(0, 40);
    EXPECT_NE(got.find("Request not recognised"), std::string::npos);
    auto result = served();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, Kind::Invalid);
}

TEST_F(Connection, PeerThatClosesItsSideEndsTheRequest) {
    // No empty line: the request ends where the peer stopped sending.
    open(std::chrono::seconds(10));
    send("GET /callback?state=S7x-_state&code=abc HTTP/1.0\r\n");
    // Closes only the sending direction: the server sees the end of the request while the peer can
    // still receive the answer. A full close would leave no socket to read it from.
    peer.shutdown(tcp::socket::shutdown_send);
    EXPECT_TRUE(answer().starts_with("HTTP/1.1 200 OK\r\n"));
    auto result = served();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, Kind::Code);
    EXPECT_EQ(result->code, "abc");
}

TEST_F(Connection, PeerThatLeavesEarlyStillDelivers) {
    open(std::chrono::seconds(10));
    send("GET /callback?state=S7x-_state&error=access_denied HTTP/1.1\r\n\r\n");
    // The peer is gone before it has read anything, so the answer may not be deliverable. The
    // outcome must arrive all the same, because the sign-in waits for it and not for the page.
    peer.close();
    auto result = served();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, Kind::Denied);
}

// ---------------------------------------------------------------- the listener's socket

TEST(LoopbackListener, PeerOwnerComesFromTheKernel) {
    asio::io_context io;
    tcp::acceptor acceptor(io);
    ASSERT_TRUE(open_loopback_listener(acceptor).ok());
    EXPECT_EQ(acceptor.local_endpoint().address(), asio::ip::address_v4::loopback());
    // Without close-on-exec a program started by this process would hold the descriptor too and
    // keep the port open after the listener is closed.
    EXPECT_NE(::fcntl(acceptor.native_handle(), F_GETFD) & FD_CLOEXEC, 0) << "the listener is inherited by children";

    tcp::socket client(io);
    // This blocking connect returns before anything has been accepted, because the kernel
    // completes the handshake for a listening socket.
    client.connect(acceptor.local_endpoint());
    tcp::socket accepted(io);
    tcp::endpoint local;
    // This only queues the coroutine. io.run() below carries it out on this thread and returns
    // when no work is left, so the get() after it has its result ready and does not block.
    auto accepting = asio::co_spawn(io, accept_cloexec(acceptor, accepted), asio::use_future);
    io.run();
    ASSERT_FALSE(accepting.get());
    EXPECT_NE(::fcntl(accepted.native_handle(), F_GETFD) & FD_CLOEXEC, 0) << "accepted connections are inherited";

    // The owner of the peer's end is this process's user.
    local = accepted.local_endpoint();
    // The order of the arguments matters: first the end we hold, then the peer's end, whose owner
    // is asked for.
    auto owner = loopback_peer_uid(local, accepted.remote_endpoint());
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(*owner, ::geteuid());
    // The connection seen from the client side: the listener's end, also ours.
    EXPECT_EQ(loopback_peer_uid(client.local_endpoint(), client.remote_endpoint()), ::geteuid());
    // A peer endpoint that no socket has: unknown, never a guess.
    tcp::endpoint nobody(asio::ip::address_v4::loopback(), 1);
    EXPECT_EQ(loopback_peer_uid(accepted.local_endpoint(), nobody), std::nullopt);
    // Once both ends have closed, the peer's socket (now waiting out its time)
    // no longer names an owner.
    tcp::endpoint gone = client.local_endpoint();
    // Both addresses were copied beforehand, since a closed socket can no longer be asked for
    // them. The client closes first, which makes its end the one that passes into the waiting
    // state once the other side has closed as well.
    client.close();
    accepted.close();
    // The kernel finishes the closing handshake on its own time, so a lookup right after close()
    // may still find the socket; hence the polling.
    EXPECT_TRUE(eventually_none([&] { return loopback_peer_uid(local, gone); }));
}

}  // namespace
}  // namespace corvane::session
