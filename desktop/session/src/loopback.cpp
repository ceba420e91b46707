// One connection of the sign-in's loopback listener: read the request, decide
// whether it is the expected callback, answer with a confirmation page.
#include "internal.hpp"
#include "page_template.hpp"

#include "corvane/log.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

namespace corvane::session {

namespace {

// Turns a browser connection on the loopback interface into a sign-in outcome and answers it with
// an HTML page. The listener is bound to a port the kernel picks, connections are taken from it
// one at a time, and the kernel can be asked which user owns the other end of a connection.
// Serving reads up to the blank line after the headers, parses the text into an outcome, builds a
// page in the browser's preferred language from the same text, and closes the socket. The outcome
// is returned even when the answer could not be written.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, so it lives no longer than that text; white space
// alone gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// A form field: "+" is a space, "%XX" a byte, then lossy UTF-8.
std::string form_decode(std::string_view s) {
    std::string spaced(s);
    // The plus signs go first: "%2B" decodes to a real "+", which the opposite order would turn
    // into a space.
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return utf8_lossy(url::percent_decode(spaced));
}

// The lines of a text split at "\n", each without a trailing "\r".
template <class F>
void for_each_line(std::string_view text, F&& f) {
    std::size_t start = 0;
    // With <= a text ending in "\n" still yields a last empty line, and an empty text yields one
    // empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!f(line)) return;
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}

// A weight such as "0.8"; anything that does not read as a number is 0.
double read_weight(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "0.8x" reads as 0, not as 0.8, and page_language then
    // ignores that language.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
    return value;
}

struct PageTexts {
    std::string_view title, eyebrow, description, next_title, next_text, footer;
};

// The returned reference points into static tables, so callers may keep it. Each table holds its
// rows in the order received, denied, not recognised, which the index below relies on; a new
// language needs the same three rows.
const PageTexts& texts_for(PageLanguage language, CallbackOutcome::Kind kind) {
    using K = CallbackOutcome::Kind;
    static const PageTexts en[] = {
        {"Return to Brindlecast", "Confirmation received",
         "Your confirmation was received. The app will continue signing you in.", "You can close this tab",
         "If Brindlecast does not appear, switch back to its window manually.", "Sign-in confirmation"},
        {"Sign-in not confirmed", "Confirmation not received",
         "Access to the app could not be confirmed. You can close this tab.", "What happens next",
         "Return to Brindlecast and try signing in again.", "Sign-in confirmation"},
        {"Request not recognised", "Sign-in not confirmed",
         "This request does not belong to the current sign-in attempt.", "What happens next",
         "Return to Brindlecast and start signing in again if needed.", "Sign-in confirmation"},
    };
    static const PageTexts de[] = {
        {"Zurück zu Brindlecast", "Bestätigung erhalten",
         "Die Bestätigung ist eingegangen. Die App setzt die Anmeldung fort.", "Sie können diesen Tab schließen",
         "Falls Brindlecast nicht erscheint, wechseln Sie manuell zum App-Fenster.", "Anmeldebestätigung"},
        {"Anmeldung nicht bestätigt", "Keine Bestätigung erhalten",
         "Der Zugriff auf die App konnte nicht bestätigt werden. Sie können diesen Tab schließen.",
         "Wie geht es weiter?", "Kehren Sie zu Brindlecast zurück und versuchen Sie es erneut.",
         "Anmeldebestätigung"},
        {"Anfrage nicht erkannt", "Anmeldung nicht bestätigt",
         "Diese Anfrage gehört nicht zum aktuellen Anmeldeversuch.", "Wie geht es weiter?",
         "Kehren Sie zu Brindlecast zurück und starten Sie die Anmeldung bei Bedarf erneut.",
         "Anmeldebestätigung"},
    };
    static const PageTexts ru[] = {
        {"Вернитесь в Brindlecast", "Подтверждение получено", "Подтверждение получено. Приложение продолжит вход.",
         "Эту вкладку можно закрыть", "Если окно Brindlecast не появилось, переключитесь в него вручную.",
         "Подтверждение входа"},
        {"Вход не подтверждён", "Подтверждение не получено",
         "Не удалось подтвердить доступ к приложению. Эту вкладку можно закрыть.", "Что дальше",
         "Вернитесь в Brindlecast и попробуйте войти снова.", "Подтверждение входа"},
        {"Запрос не распознан", "Не удалось подтвердить вход", "Этот запрос не относится к текущей попытке входа.",
         "Что дальше", "Вернитесь в Brindlecast и при необходимости начните вход заново.", "Подтверждение входа"},
    };
    int index = kind == K::Code ? 0 : kind == K::Denied ? 1 : 2;
    switch (language) {
        case PageLanguage::De: return de[index];
        case PageLanguage::Ru: return ru[index];
        case PageLanguage::En: break;
    }
    return en[index];
}

// The placeholder must not be empty, because find would then match at every position and the loop
// would not end.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    std::size_t at = 0;
    while ((at = text.find(placeholder, at)) != std::string::npos) {
        text.replace(at, placeholder.size(), value);
        // The search resumes behind the inserted value, so a value that contains the placeholder
        // is not expanded again.
        at += value.size();
    }
}

constexpr std::string_view check_icon = R"(<path d="m5 12 4 4L19 6"/>)";
constexpr std::string_view cross_icon = R"(<path d="M6 6l12 12M18 6 6 18"/>)";

}  // namespace

// Takes the raw request text and looks at its first line. For "GET /callback?code=a%2Bb&state=xyz
// HTTP/1.1" and the expected state "xyz" the outcome carries the code "a+b".
CallbackOutcome parse_callback(std::string_view request, std::string_view expected_state) {
    std::string_view line = request.substr(0, request.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);

    // Cuts the next word off the front of the line; at the end of the line it returns an empty
    // word, which both callers below treat as an invalid request.
    auto next_word = [&line]() {
        while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
        std::size_t end = 0;
        while (end < line.size() && !is_space(line[end])) ++end;
        std::string_view word = line.substr(0, end);
        line.remove_prefix(end);
        return word;
    };
    if (next_word() != "GET") return CallbackOutcome::invalid();
    std::string_view target = next_word();
    if (target.empty()) return CallbackOutcome::invalid();

    std::size_t question = target.find('?');
    // Without a "?" the position is npos and substr yields the whole target, so a bare "/callback"
    // passes here and fails later for want of a state.
    if (target.substr(0, question) != "/callback") return CallbackOutcome::invalid();
    std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

    // The optionals keep a missing field apart from an empty one. When a name occurs more than
    // once, the last value counts.
    std::optional<std::string> code, state, error;
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        if (!piece.empty()) {
            std::size_t eq = piece.find('=');
            std::string name = form_decode(piece.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1));
            if (name == "code") code = std::move(value);
            else if (name == "state") state = std::move(value);
            else if (name == "error") error = std::move(value);
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }

    // The state is compared before anything else is believed: a request that does not carry it can
    // neither deliver a code nor end the sign-in as denied. The invalid outcome lets the listening
    // go on.
    if (!state || *state != expected_state) return CallbackOutcome::invalid();
    // An error outranks a code when a request carries both.
    if (error) return CallbackOutcome::denied();
    if (code && !code->empty()) return CallbackOutcome::with_code(std::move(*code));
    return CallbackOutcome::invalid();
}

// Picks the supported language with the highest weight from the Accept-Language header, English
// when there is none. "fr-FR, de;q=0.8, en;q=0.9" skips French, takes German at 0.8, then English
// at 0.9.
PageLanguage page_language(std::string_view request) {
    std::string_view value;
    for_each_line(request, [&](std::string_view line) {
        std::size_t colon = line.find(':');
        // 15 is the length of "accept-language"; comparing the position first spares the text
        // comparison for other headers.
        if (colon == std::string_view::npos || colon != 15 || !ascii_iequal(line.substr(0, colon), "accept-language"))
            return true;
        value = line.substr(colon + 1);
        // Returning false stops the walk, so the first such header decides.
        return false;
    });

    PageLanguage chosen = PageLanguage::En;
    double best = 0;
    while (true) {
        std::size_t comma = value.find(',');
        std::string_view item = trim(value.substr(0, comma));
        std::size_t semi = item.find(';');
        std::string_view tag = trim(item.substr(0, semi));
        // Only the part before the first "-" matters: "de-AT" counts as "de".
        std::string_view primary = tag.substr(0, tag.find('-'));
        std::optional<PageLanguage> language;
        if (primary.size() == 2) {
            if (ascii_iequal(primary, "de")) language = PageLanguage::De;
            else if (ascii_iequal(primary, "en")) language = PageLanguage::En;
            else if (ascii_iequal(primary, "ru")) language = PageLanguage::Ru;
        }
        if (language) {
            // A language without a weight counts as 1, the highest weight accepted.
            double weight = 1;
            if (semi != std::string_view::npos) {
                std::string_view params = item.substr(semi + 1);
                while (true) {
                    std::size_t next = params.find(';');
                    std::string_view param = trim(params.substr(0, next));
                    if (param.starts_with("q=")) {
                        weight = read_weight(param.substr(2));
                        break;
                    }
                    if (next == std::string_view::npos) break;
                    params.remove_prefix(next + 1);
                }
            }
            // The strict comparison lets the earlier of two equal weights win, so "de, en" gives
            // German. As best starts at 0, a language with weight 0 is not chosen, and neither is
            // one above 1.
            if (weight <= 1 && weight > best) {
                chosen = *language;
                best = weight;
            }
        }
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return chosen;
}

std::string_view language_code(PageLanguage language) {
    switch (language) {
        case PageLanguage::De: return "de";
        case PageLanguage::Ru: return "ru";
        case PageLanguage::En: break;
    }
    return "en";
}

// Fills the template from fixed texts. The values go in without HTML escaping, so nothing taken
// from the request may be inserted here; the request merely selects the language.
std::string confirmation_page(std::string_view request, const CallbackOutcome& outcome) {
    PageLanguage language = page_language(request);
    const PageTexts& t = texts_for(language, outcome.kind);
    using K = CallbackOutcome::Kind;
    std::string page(confirmation_template);
    replace_all(page, "{{LANG}}", language_code(language));
    replace_all(page, "{{TITLE}}", t.title);
    replace_all(page, "{{EYEBROW}}", t.eyebrow);
    replace_all(page, "{{DESCRIPTION}}", t.description);
    replace_all(page, "{{NEXT_TITLE}}", t.next_title);
    replace_all(page, "{{NEXT_TEXT}}", t.next_text);
    replace_all(page, "{{FOOTER}}", t.footer);
    replace_all(page, "{{ICON}}", outcome.kind == K::Code ? check_icon : cross_icon);
    replace_all(page, "{{ICON_CLASS}}", outcome.kind == K::Code     ? ""
                                        : outcome.kind == K::Denied ? "icon--neutral"
                                                                    : "icon--error");
    return page;
}

// Builds the complete response, headers and page. A denied sign-in still answers 200, since it is
// a recognised callback; an invalid outcome gives 400.
std::string confirmation_answer(std::string_view request, const CallbackOutcome& outcome) {
    std::string page = confirmation_page(request, outcome);
    std::string answer = outcome.kind == CallbackOutcome::Kind::Invalid ? "HTTP/1.1 400 Bad Request\r\n"
                                                                        : "HTTP/1.1 200 OK\r\n";
    answer += "Content-Type: text/html; charset=utf-8\r\n";
    // The length is in bytes, not characters: "ü" counts as two in UTF-8. It must be taken from
    // the finished page, or the browser would cut the page short or wait for more.
    answer += "Content-Length: " + std::to_string(page.size()) + "\r\n";
    // The address of this page can carry the code and the state, so the response is kept out of
    // caches here, and the address out of Referer headers below.
    answer += "Cache-Control: no-store\r\n";
    answer +=
        "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; "
        "form-action 'none'; frame-ancestors 'none'\r\n";
    answer += "Referrer-Policy: no-referrer\r\n";
    answer += "X-Content-Type-Options: nosniff\r\n";
    // Matches serve_connection, which closes the socket after one answer.
    answer += "Connection: close\r\n";
    answer += "\r\n";
    answer += page;
    return answer;
}

// expected_state is a view held across suspensions, so its text must outlive the coroutine;
// serve_one passes the string kept in the shared Listening.
asio::awaitable<CallbackOutcome> serve_connection(std::shared_ptr<asio::ip::tcp::socket> socket,
                                                  std::string_view expected_state,
                                                  std::chrono::milliseconds limit) {
    // The limit cancels whatever the connection is waiting for; a request
    // that has not arrived by then counts as empty.
    auto finished = std::make_shared<bool>(false);
    // The timer runs on the socket's executor. With the strand that wait_for_code puts there, its
    // handler and this coroutine do not touch the socket at the same time.
    asio::steady_timer timer(socket->get_executor());
    timer.expires_after(limit);
    // The handler owns a share of the socket and of the flag, because it may still run after this
    // coroutine has ended.
    timer.async_wait([socket, finished](boost::system::error_code ec) {
        if (!ec && !*finished) {
            boost::system::error_code ignored;
            socket->cancel(ignored);
        }
    });

    std::string buffer;
    buffer.reserve(1024);
    boost::system::error_code ec;
    while (true) {
        // The size is checked before each read, so the buffer can reach 16383 + 1024 = 17407
        // bytes. At the limit the request is parsed as far as it has come.
        if (buffer.size() >= 16384) break;
        // The whole buffer is searched each time because the blank line may be split between two
        // reads, "\r\n" ending one and "\r\n" starting the next.
        if (buffer.size() >= 4 && buffer.find("\r\n\r\n") != std::string::npos) break;
        char chunk[1024];
        std::size_t n = co_await socket->async_read_some(asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
        // The peer closing its side ends the request with what has arrived;
        // any other read error counts as an empty request.
        if (ec == asio::error::eof || (!ec && n == 0)) {
            ec = {};
            break;
        }
        if (ec) {
            // This is also the path of the time limit: the cancelled read fails, the partial
            // request is dropped, and the empty text parses as invalid.
            buffer.clear();
            break;
        }
        buffer.append(chunk, n);
    }
    std::string request = utf8_lossy(buffer);
    CallbackOutcome outcome = parse_callback(request, expected_state);
    std::string answer = confirmation_answer(request, outcome);

    // The write does not copy the text, so answer has to stay alive until it completes; as a local
    // of the coroutine it does.
    co_await asio::async_write(*socket, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) {
        socket->shutdown(asio::ip::tcp::socket::shutdown_send, ec);
        // A peer that has already gone is no failure once the answer has been written.
        if (ec == asio::error::not_connected) ec = {};
    }
    if (ec) log::debug(log_target_loopback, "the browser left before the answer", {{"error", ec.message()}});
    *finished = true;
    timer.cancel();
    boost::system::error_code ignored;
    socket->close(ignored);
    co_return outcome;
}

namespace {

// A descriptor closed when it goes out of scope.
struct OwnedFd {
    // A negative value means nothing is owned. Copies must not be made, as each would close the
    // same descriptor.
    int fd = -1;
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
};

// Writes the endpoint in network byte order: the port needs htons, while to_bytes already has that
// order. Just the first of the address words is filled. The endpoint must be IPv4, since to_v4
// throws otherwise.
void put_ipv4(const asio::ip::tcp::endpoint& endpoint, __be16& port, __be32* address) {
    port = htons(endpoint.port());
    auto bytes = endpoint.address().to_v4().to_bytes();
    std::memcpy(&address[0], bytes.data(), 4);
}

}  // namespace

// Asks the kernel through netlink which user owns the other end of a loopback connection. Every
// failure gives nullopt, which wait_for_code treats like a foreign user and refuses.
std::optional<uid_t> loopback_peer_uid(const asio::ip::tcp::endpoint& local, const asio::ip::tcp::endpoint& remote) {
    if (!local.address().is_v4() || !remote.address().is_v4()) return std::nullopt;
    OwnedFd nl{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_INET_DIAG)};
    if (nl.fd < 0) return std::nullopt;
    // The kernel answers at once; the limit only guards against a kernel
    // that never does.
    timeval limit{2, 0};
    ::setsockopt(nl.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    // One exact lookup (not a dump): the socket whose own end is the remote
    // endpoint and whose other end is ours, i.e. the peer's socket.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    // The length covers the header and the request behind it, and the kernel reads the message by
    // it.
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // Seen from the peer, the ends are swapped: for a browser on port 50000 connected to our port
    // 40000, the source port is 50000 and the destination port 40000.
    put_ipv4(remote, message.request.id.idiag_sport, message.request.id.idiag_src);
    put_ipv4(local, message.request.id.idiag_dport, message.request.id.idiag_dst);
    // No cookie is known beforehand; this value tells the kernel to match by addresses and ports
    // alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    // The zeroed port id addresses the kernel itself.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = ::sendto(nl.fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof message)) return std::nullopt;

    // The alignment allows the buffer to be read through nlmsghdr pointers.
    alignas(nlmsghdr) char answer[8192];
    ssize_t n;
    do {
        n = ::recv(nl.fd, answer, sizeof answer, 0);
    } while (n < 0 && errno == EINTR);
    // A receive that ran into the time limit fails with a negative count and ends here too.
    if (n <= 0) return std::nullopt;
    int left = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // NLMSG_ERROR: no such socket
        // Checked before the payload is read, so that a short message is not read past its end.
        if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        // The answer must be the socket asked for, and a live one (a socket
        // in TIME_WAIT has lost its owner).
        if (found->id.idiag_sport != message.request.id.idiag_sport ||
            found->id.idiag_dport != message.request.id.idiag_dport ||
            found->id.idiag_src[0] != message.request.id.idiag_src[0] ||
            found->id.idiag_dst[0] != message.request.id.idiag_dst[0] || found->idiag_state == TCP_TIME_WAIT)
            return std::nullopt;
        return static_cast<uid_t>(found->idiag_uid);
    }
    // Reached when the received bytes hold no complete message.
    return std::nullopt;
}

// Opens the socket by hand so that close-on-exec is set at creation, leaving no moment in which a
// program started meanwhile could inherit it. On failure after the handover the acceptor is closed
// again.
Result<void, std::error_code> open_loopback_listener(asio::ip::tcp::acceptor& acceptor) {
    OwnedFd fd{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP)};
    if (fd.fd < 0) return fail(std::error_code(errno, std::system_category()));
    boost::system::error_code ec;
    acceptor.assign(asio::ip::tcp::v4(), fd.fd, ec);
    // The acceptor has not taken the descriptor in this case, so OwnedFd still closes it on
    // return.
    if (ec) return fail(std::error_code(ec.value(), std::system_category()));
    fd.fd = -1;  // the acceptor owns it now
    // Port 0 lets the kernel choose a free one; sign_in reads it back for the redirect address.
    asio::ip::tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
    acceptor.bind(loopback, ec);
    // From here on the kernel queues connections, so a browser that calls back before the
    // accepting loop starts is not turned away.
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        return fail(std::error_code(ec.value(), std::system_category()));
    }
    return {};
}

// Waits until a connection is ready and takes it with accept4, which sets close-on-exec and
// non-blocking in the same step. connection must not be open yet.
asio::awaitable<boost::system::error_code> accept_cloexec(asio::ip::tcp::acceptor& acceptor,
                                                          asio::ip::tcp::socket& connection) {
    while (true) {
        boost::system::error_code ec;
        co_await acceptor.async_wait(asio::socket_base::wait_read, asio::redirect_error(asio::use_awaitable, ec));
        // Closing the acceptor, as Listening::finish does, ends the wait with an error and so gets
        // the caller out of it.
        if (ec) co_return ec;
        // The listening socket is non-blocking, so a connection that vanished after the wait gives
        // an error here and does not stall the thread.
        int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // Gone before we took it, or not there yet: wait again.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
            co_return boost::system::error_code(errno, boost::system::system_category());
        }
        connection.assign(asio::ip::tcp::v4(), fd, ec);
        // A failed assign leaves the descriptor with us; after a successful one the socket closes
        // it.
        if (ec) ::close(fd);
        co_return ec;
    }
}

}  // namespace corvane::session
