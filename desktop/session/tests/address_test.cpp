#include "internal.hpp"

#include <gtest/gtest.h>

namespace corvane::session {
namespace {

struct AddressCase {
    const char* typed;
    const char* written;  // null: refused
};

class ServerAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddress, AcceptsOrRefuses) {
    const AddressCase& c = GetParam();
    auto parsed = parse_server_address(c.typed);
    if (c.written == nullptr) {
        ASSERT_FALSE(parsed.ok()) << "accepted: " << parsed->href();
        EXPECT_EQ(parsed.error().kind(), SessionError::Kind::InvalidServer);
        EXPECT_EQ(parsed.error().message(), "not a Corvane server address");
    } else {
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(written_form(*parsed), c.written);
        EXPECT_EQ(parsed->pathname(), "/");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerAddress,
    ::testing::Values(
        // scheme added, white space trimmed (also Unicode white space)
        AddressCase{"  help.example.com  ", "https://help.example.com"},
        AddressCase{"\t\u00a0help.example.com\u3000\u2003\n", "https://help.example.com"},
        AddressCase{"help.example.com:8443", "https://help.example.com:8443"},
        AddressCase{"HTTPS://HELP.Example.COM", "https://help.example.com"},
        AddressCase{"https://help.example.com/", "https://help.example.com"},
        AddressCase{"https://help.example.com:443", "https://help.example.com"},
        AddressCase{"https://help.example.com:8443/", "https://help.example.com:8443"},
        AddressCase{"https://bücher.example", "https://xn--bcher-kva.example"},
        AddressCase{"https://192.168.1.10", "https://192.168.1.10"},
        // http only on the loopback host
        AddressCase{"http://help.example.com", nullptr},
        AddressCase{"http://localhost", "http://localhost"},
        AddressCase{"http://LOCALHOST:3000", "http://localhost:3000"},
        AddressCase{"http://127.0.0.1", "http://127.0.0.1"},
        AddressCase{"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        AddressCase{"http://0x7f.1:8080", "http://127.0.0.1:8080"},
        AddressCase{"http://[::1]", "http://[::1]"},
        AddressCase{"http://[0:0::1]:9000", "http://[::1]:9000"},
        AddressCase{"http://app.localhost", "http://app.localhost"},
        AddressCase{"http://a.localhost:1", "http://a.localhost:1"},
        AddressCase{"http://.localhost", nullptr},
        AddressCase{"http://localhost.example.com", nullptr},
        AddressCase{"http://mylocalhost", nullptr},
        AddressCase{"http://localhostx", nullptr},
        AddressCase{"http://127.0.0.2", nullptr},
        AddressCase{"http://[::2]", nullptr},
        // other schemes
        AddressCase{"ftp://help.example.com", nullptr},
        AddressCase{"wss://help.example.com", nullptr},
        AddressCase{"corvane://help.example.com", nullptr},
        // credentials, query, fragment, path
        AddressCase{"https://agent@help.example.com", nullptr},
        AddressCase{"https://agent:secret@help.example.com", nullptr},
        AddressCase{"https://:secret@help.example.com", nullptr},
        AddressCase{"mailto:agent@help.example.com", nullptr},
        AddressCase{"https://help.example.com?", nullptr},
        AddressCase{"https://help.example.com/?a=1", nullptr},
        AddressCase{"https://help.example.com#", nullptr},
        AddressCase{"https://help.example.com/#top", nullptr},
        AddressCase{"https://help.example.com/app", nullptr},
        AddressCase{"https://help.example.com//", nullptr},
        AddressCase{"help.example.com/app", nullptr},
        // nothing usable
        AddressCase{"", nullptr},
        AddressCase{"   \u00a0 ", nullptr},
        AddressCase{"https://", nullptr},
        AddressCase{"https://exa mple.com", nullptr},
        AddressCase{"https://help.example.com:99999", nullptr}));

TEST(TrimTrailingSlashes, RemovesNoneOneOrSeveral) {
    EXPECT_EQ(trim_trailing_slashes(""), "");
    EXPECT_EQ(trim_trailing_slashes("///"), "");
    EXPECT_EQ(trim_trailing_slashes("https://h"), "https://h");
    EXPECT_EQ(trim_trailing_slashes("https://h/"), "https://h");
    EXPECT_EQ(trim_trailing_slashes("https://h/a//"), "https://h/a");
}

TEST(JoinUrl, DropsTheBaseSlashesAndAppendsThePathAsGiven) {
    EXPECT_EQ(join_url("https://h//", "/x"), "https://h/x");
    EXPECT_EQ(join_url("https://h/", "/api/v1/a b?%zz"), "https://h/api/v1/a b?%zz");
    EXPECT_EQ(join_url("https://h", "/oauth/consent?a=1"), "https://h/oauth/consent?a=1");
}

}  // namespace
}  // namespace corvane::session
