// The session's HTTP client checks the server's certificate: a TLS server
// on 127.0.0.1 with a certificate that no trusted authority signed is
// refused before any request is sent.
#include "helpers.hpp"
#include "internal.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace corvane::session {
namespace {

namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

// A fresh key and a self-signed certificate for 127.0.0.1, as PEM texts.
std::pair<std::string, std::string> self_signed() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from one hour ago until one hour ahead, so the dates give a client no ground to refuse
    // the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // The address goes in as an IP subject alternative name, so it matches the host the test
    // connects to and the missing trusted issuer remains as the ground for refusal. X509_add_ext
    // stores a copy, hence the free right after it.
    if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
    }
    // Signing comes last because the signature covers the fields set above; a later change would
    // invalidate it.
    X509_sign(cert, key, EVP_sha256());

    auto pem = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        // The pointer leads into the BIO's own memory, so the text is copied before the BIO is
        // freed.
        long size = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        return text;
    };
    // A null cipher writes the key unencrypted, so the server can load it without a password
    // callback.
    std::string key_pem = pem([&](BIO* b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
    std::string cert_pem = pem([&](BIO* b) { PEM_write_bio_X509(b, cert); });
    X509_free(cert);
    EVP_PKEY_free(key);
    // Key first, certificate second; the server's constructor unpacks them in that order.
    return {key_pem, cert_pem};
}

// Accepts TLS connections and answers every request with 200; counts the
// requests that got through the handshake.
class TlsServer {
public:
    TlsServer() : context_(ssl::context::tls_server), acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        auto [key, cert] = self_signed();
        context_.use_private_key(asio::buffer(key), ssl::context::pem);
        context_.use_certificate_chain(asio::buffer(cert));
        // Serves one connection at a time. A failed handshake or read moves on to the next accept,
        // and the stream's destructor closes the socket at the end of each pass.
        auto serve = [this]() -> asio::awaitable<void> {
            while (true) {
                boost::system::error_code ec;
                tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
                if (ec) co_return;
                ssl::stream<tcp::socket> stream(std::move(socket), context_);
                co_await stream.async_handshake(ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
                if (ec) continue;
                char buffer[4096];
                co_await stream.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
                if (ec) continue;
                // Reached only after a completed handshake and a read that returned decrypted
                // data, so a client that breaks off during the handshake leaves the count at 0.
                ++requests_;
                // Static, so the bytes outlive the asynchronous write. Content-Length 2 matches
                // the two characters of "{}".
                static const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
                co_await asio::async_write(stream, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
            }
        };
        asio::co_spawn(io_, std::move(serve), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~TlsServer() {
        // The thread uses the acceptor, the context and the counter, so it has to be joined before
        // those members are destroyed.
        io_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    int requests() const { return requests_.load(); }

private:
    asio::io_context io_;
    ssl::context context_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::atomic<int> requests_{0};
};

// The server would answer 200 to a client that accepted its certificate, so the error expected
// here has to come from the client's own check.
TEST(Tls, CertificateWithoutATrustedIssuerIsRefused) {
    TlsServer server;
    Runtime runtime(2, 1);
    auto client = build_http_client();
    ASSERT_TRUE(client.ok());
    auto u = parse_server_address("https://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_TRUE(u.ok());
    ApiRequest request;
    request.path = "/api/v1/me";
    ServerAddress address = server_address(*u);
    auto reply = testing::run_task(runtime, [&] { return send_api_request(*client, address, "a0", request); });
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind(), SessionError::Kind::Network);
    // Stops the test here if there is no HTTP error, since the next line dereferences the pointer.
    ASSERT_NE(reply.error().http_error(), nullptr);
    // The kind must be Connect: the failure belongs to setting up the connection, not to an
    // answer. The detail text is printed if this does not hold.
    EXPECT_EQ(reply.error().http_error()->kind, HttpError::Kind::Connect) << reply.error().http_error()->detail;
    EXPECT_EQ(server.requests(), 0) << "nothing was sent over the unverified connection";
}

}  // namespace
}  // namespace corvane::session
