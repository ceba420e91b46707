// Installer signatures made by the real minisign tool: its key pairs and its
// pre-hashed and legacy signatures are generated here, in a temporary folder.
#include "test_support.hpp"

#include <corvane/update/build_keys.hpp>
#include <corvane/update/installer.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace corvane::update {
namespace {

using testing::read_text_file;
using testing::TempDir;
using testing::write_text_file;
namespace fs = std::filesystem;

// The command line goes through the shell, where single quotes keep spaces and other special
// characters literal. A path that itself contains a single quote does not fit this form.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs minisign with the arguments; true when it succeeded.
bool minisign(const std::string& args) {
    // With standard input from /dev/null a prompt meets end of file instead of waiting for a
    // terminal, and the tool's output stays out of the test log.
    const std::string command = std::string("'") + CORVANE_MINISIGN + "' " + args + " </dev/null >/dev/null 2>&1";
    // Zero means that the shell ran the tool and the tool exited with success; a tool that cannot
    // be started counts as a failure too.
    return std::system(command.c_str()) == 0;
}

// Converts char by char, so zero bytes and bytes above 0x7f are kept.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::string replace_line(std::string text, std::size_t index, std::string_view line) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    const std::size_t end = text.find('\n', start);
    return text.replace(start, end - start, line);
}

// Counts lines as replace_line does and returns the line without its newline, so a line taken from
// one file can be put into another.
std::string line_of(const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// Puts a carriage return before each newline; the text passed in must still have plain newlines,
// or they would be doubled.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Two minisign key pairs, an installer and signature files made by minisign.
class MinisignFixture : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share one set of keys and installers. They must
    // leave these files unchanged; tests that need altered bytes change a copy in memory.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        // -G makes a key pair and -W leaves the secret key without a password, which lets later
        // signing run without a prompt.
        ASSERT_TRUE(minisign("-G -W -p " + quoted(*dir_ / "a.pub") + " -s " + quoted(*dir_ / "a.key")));
        ASSERT_TRUE(minisign("-G -W -p " + quoted(*dir_ / "b.pub") + " -s " + quoted(*dir_ / "b.key")));
        std::string installer;
        // A fixed pattern gives the same 70000 bytes in each run. The largest product, 69999 *
        // 7919 = 554322081, fits a 32-bit int.
        for (int i = 0; i < 70000; ++i) installer.push_back(static_cast<char>((i * 7919) >> 3));
        write_text_file(*dir_ / "setup.exe", installer);
        write_text_file(*dir_ / "empty.exe", "");
    }
    // The suite owns the folder through a raw pointer, so `at`, `sign` and `key` work only between
    // SetUpTestSuite and this point.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static fs::path at(std::string_view name) { return *dir_ / name; }

    // The minisign signature file of `file` by key `key` ("a" or "b"); with
    // `padded` the trusted comment is chosen so that the file's Base64 ends
    // with "=" characters.
    static std::string sign(std::string_view file, std::string_view key, bool legacy, bool padded = false) {
        // The name carries file, key and format, for example "setup.exe.a.legacy.minisig", so that
        // different signatures do not overwrite each other. Repeated tries for one signature do
        // reuse the path.
        const fs::path sig = at(std::string(file) + "." + std::string(key) + (legacy ? ".legacy" : "") + ".minisig");
        // Each try makes the trusted comment, and so the file, one byte longer. Starting from 11
        // characters there are up to nine tries, though two are enough to reach a size that is not
        // a multiple of 3.
        for (std::string comment = "release kit"; comment.size() < 20; comment += "+") {
            const bool signed_ok = minisign(std::string("-S ") + (legacy ? "-l " : "") + "-s " +
                                            quoted(at(std::string(key) + ".key")) + " -m " + quoted(at(file)) +
                                            " -x " + quoted(sig) + " -t '" + comment + "'");
            // The ASSERT macros need a function returning void, so failures here are recorded and
            // the function goes on.
            EXPECT_TRUE(signed_ok) << "minisign could not sign " << file;
            // minisign itself accepts what it made.
            EXPECT_TRUE(minisign("-V -p " + quoted(at(std::string(key) + ".pub")) + " -m " + quoted(at(file)) +
                                 " -x " + quoted(sig) + (legacy ? "" : " -H")))
                << "minisign does not verify its own signature of " << file;
            const std::string text = read_text_file(sig);
            // Base64 ends with "=" exactly when the input size is not a multiple of 3. Without
            // `padded` the first signature is returned whatever its size.
            if (!padded || text.size() % 3 != 0) return text;
        }
        ADD_FAILURE() << "no trusted comment gave a padded Base64 form";
        return {};
    }
    static std::string key(std::string_view name) { return read_text_file(at(std::string(name) + ".pub")); }

    // Static because SetUpTestSuite has no fixture object, and GoogleTest makes a new object for
    // each test.
    static TempDir* dir_;
};

TempDir* MinisignFixture::dir_ = nullptr;

TEST_F(MinisignFixture, VerifiesWhatMinisignSignedAndRefusesEverythingElse) {
    const std::string installer_text = read_text_file(at("setup.exe"));
    const auto installer = bytes_of(installer_text);
    const std::vector<std::uint8_t> empty;
    // One flipped bit in the middle keeps the length, so a refusal must come from the content;
    // `longer` keeps the content and changes the length.
    std::vector<std::uint8_t> changed = installer;
    changed[installer.size() / 2] ^= 0x01;
    std::vector<std::uint8_t> longer = installer;
    longer.push_back(0);

    const std::string key_a = key("a"), key_b = key("b");
    // Asks for the padded form, since a later case strips the closing "=" characters and needs
    // some to strip.
    const std::string prehashed = sign("setup.exe", "a", false, true);
    const std::string legacy = sign("setup.exe", "a", true);
    const std::string by_b = sign("setup.exe", "b", false);
    const std::string empty_prehashed = sign("empty.exe", "a", false);
    const std::string empty_legacy = sign("empty.exe", "a", true);

    // The verifier takes the whole key and signature files wrapped in Base64 once more, though
    // their key and signature lines are Base64 already.
    const std::string a64 = encode_base64(key_a), prehashed64 = encode_base64(prehashed);
    // Without padding, `unpadded` would equal the original text and its row would expect a valid
    // signature to be refused.
    ASSERT_EQ(prehashed64.back(), '=');
    std::string unpadded = prehashed64;
    while (unpadded.back() == '=') unpadded.pop_back();

    // The signature line relabelled: a pre-hashed signature claimed as legacy.
    std::string relabelled = prehashed;
    {
        // The 74 bytes are a two-byte algorithm mark, an eight-byte key id and a 64-byte
        // signature. The mark is "ED" for pre-hashed and "Ed" for legacy, so setting the second
        // byte to "d" changes the claim and leaves the signature as it was.
        auto sig = decode_base64(line_of(prehashed, 1));
        ASSERT_TRUE(sig && sig->size() == 74);
        (*sig)[1] = 'd';
        relabelled = replace_line(prehashed, 1, encode_base64(*sig));
    }

    struct Case {
        const char* name;
        std::string key;
        std::string signature;
        // A pointer spares a copy of the installer in every row; the vectors are locals declared
        // earlier and outlive the table.
        const std::vector<std::uint8_t>* installer;
        bool verifies;
    };
    const Case cases[] = {
        {"prehashed", a64, prehashed64, &installer, true},
        {"legacy", a64, encode_base64(legacy), &installer, true},
        {"empty_installer_prehashed", a64, encode_base64(empty_prehashed), &empty, true},
        {"empty_installer_legacy", a64, encode_base64(empty_legacy), &empty, true},
        {"white_space_around_signature", a64, "\r\n  " + prehashed64 + "\n\t", &installer, true},
        {"unicode_white_space_around_key", "\u00a0\u3000" + a64 + "\u2028\u205f\u0085", prehashed64, &installer, true},
        {"crlf_lines", encode_base64(with_crlf(key_a)), encode_base64(with_crlf(prehashed)), &installer, true},
        {"one_byte_changed_prehashed", a64, prehashed64, &changed, false},
        {"one_byte_changed_legacy", a64, encode_base64(legacy), &changed, false},
        {"byte_appended", a64, prehashed64, &longer, false},
        {"signature_of_other_installer", a64, encode_base64(empty_prehashed), &installer, false},
        {"signed_by_another_key", a64, encode_base64(by_b), &installer, false},
        {"other_key_for_the_signature", encode_base64(key_b), prehashed64, &installer, false},
        {"signature_without_closing_equals", a64, unpadded, &installer, false},
        {"raw_signature_file", a64, prehashed, &installer, false},
        {"raw_key_file", key_a, prehashed64, &installer, false},
        {"white_space_that_is_not_white_space", a64, "\u200b" + prehashed64, &installer, false},
        {"white_space_inside", a64, prehashed64.substr(0, 40) + "\n" + prehashed64.substr(40), &installer, false},
        {"trusted_comment_changed", a64, encode_base64(replace_line(prehashed, 2, "trusted comment: release kix")),
         &installer, false},
        {"untrusted_comment_changed", a64,
         encode_base64(replace_line(prehashed, 0, "untrusted comment: anything at all")), &installer, true},
        {"untrusted_comment_not_utf8", a64,
         encode_base64(replace_line(prehashed, 0, "untrusted comment: \xff")), &installer, false},
        {"prehashed_claimed_as_legacy", a64, encode_base64(relabelled), &installer, false},
        {"global_signature_missing", a64,
         encode_base64(prehashed.substr(0, prehashed.rfind('\n', prehashed.size() - 2) + 1)), &installer, false},
        {"global_signature_of_other_file", a64,
         encode_base64(replace_line(prehashed, 3, line_of(empty_prehashed, 3))), &installer, false},
        {"extra_line", a64, encode_base64(prehashed + "more\n"), &installer, false},
        {"key_file_with_signature_text", encode_base64(prehashed), prehashed64, &installer, false},
        {"empty_texts", "", "", &empty, false},
    };
    for (const auto& c : cases) {
        // The name identifies a failing row, and an EXPECT lets the remaining rows run.
        EXPECT_EQ(verify_installer(c.key, c.signature, *c.installer), c.verifies) << c.name;
    }
}

TEST_F(MinisignFixture, TheTrustedCommentNamesTheSignedFileOnlyWhenTheSignatureHolds) {
    // minisign's own trusted comment: "timestamp:<seconds>\tfile:<name>\thashed".
    const fs::path sig = at("setup.exe.default.minisig");
    // Without -t minisign writes its own trusted comment, the form that holds the file name.
    ASSERT_TRUE(minisign("-S -s " + quoted(at("a.key")) + " -m " + quoted(at("setup.exe")) + " -x " + quoted(sig)));
    const std::string text = read_text_file(sig);
    const auto installer = bytes_of(read_text_file(at("setup.exe")));
    const std::string a64 = encode_base64(key("a"));

    auto comment = verified_trusted_comment(a64, encode_base64(text), installer);
    // The comment is handed out only after verification; an empty optional ends the test before
    // the next line dereferences it.
    ASSERT_TRUE(comment);
    EXPECT_EQ(trusted_comment_file(*comment), "setup.exe");
    // Another name in the comment breaks the global signature.
    std::string renamed = text;
    // Both texts have 14 characters, so the comment changes while its length and the rest of the
    // file stay the same.
    renamed.replace(renamed.find("file:setup.exe"), 14, "file:other.exe");
    EXPECT_FALSE(verified_trusted_comment(a64, encode_base64(renamed), installer));
    std::vector<std::uint8_t> changed = installer;
    // Here the comment is untouched and the installer differs: a valid global signature alone does
    // not release the comment.
    changed[0] ^= 1;
    EXPECT_FALSE(verified_trusted_comment(a64, encode_base64(text), changed));

    struct Case {
        const char* comment;
        std::optional<std::string> file;
    };
    // The name is taken from a tab-separated field that starts with "file:", so "profile:x" does
    // not match although it contains those letters. An empty name is a result of its own, distinct
    // from having no such field.
    const Case cases[] = {
        {"timestamp:1700000000\tfile:Corvane-0.29.0-setup\thashed", "Corvane-0.29.0-setup"},
        {"timestamp:1700000000\tfile:Corvane-0.29.0-setup", "Corvane-0.29.0-setup"},
        {"file:a b.exe", "a b.exe"},
        {"timestamp:1700000000\tfile:", ""},
        {"release kit", std::nullopt},
        {"timestamp:1700000000\tprofile:x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(trusted_comment_file(c.comment), c.file) << c.comment;
}

TEST_F(MinisignFixture, TheBuildsUpdaterKeyVerifiesTheTestUpdaterSignatures) {
    // find returns 0 only when the key's path begins with the test key folder. With another key
    // built in, signatures by the test secret key could not verify, so the test is skipped.
    if (std::string_view(CORVANE_UPDATER_PUBKEY_FILE).find(CORVANE_UPDATE_TEST_KEYS_DIR) != 0) {
        GTEST_SKIP() << "the build trusts another updater key than the TEST key";
    }
    const fs::path updater_key = fs::path(CORVANE_UPDATE_TEST_KEYS_DIR) / "updater.key";
    for (const bool legacy : {false, true}) {
        const fs::path sig = at(legacy ? "setup.updater.legacy.minisig" : "setup.updater.minisig");
        ASSERT_TRUE(minisign(std::string("-S ") + (legacy ? "-l " : "") + "-s " + quoted(updater_key) + " -m " +
                             quoted(at("setup.exe")) + " -x " + quoted(sig)));
        const auto installer = bytes_of(read_text_file(at("setup.exe")));
        // The built-in key is passed as it is, already in Base64, while the key file read below
        // has to be encoded first.
        EXPECT_TRUE(verify_installer(build_keys::updater_pubkey, encode_base64(read_text_file(sig)), installer))
            << (legacy ? "legacy" : "prehashed");
        // The same signature fails under an unrelated key, which shows that the success above
        // depends on the key.
        EXPECT_FALSE(verify_installer(encode_base64(key("a")), encode_base64(read_text_file(sig)), installer));
    }
}

}  // namespace
}  // namespace corvane::update
