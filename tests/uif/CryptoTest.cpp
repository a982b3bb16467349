/*
 * Pins down the text that Crypto writes and reads: Base64 over either the sealed form, which opens
 * with a mark and ends with a tag, or the older form, which has neither. The tests encrypt with
 * fixed keys, decode the Base64 to inspect or damage single bytes, and pass the result back
 * through decryption. The tests of failure messages look in two places, the exception and the log,
 * so the fixture switches ULog's console output on around each test. A fixture written by the
 * openssl command line serves as the outside reference for the older form.
 */
#include "uif/Crypto.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/Log.h"
#include "platform/crypto/Cipher.h"
#include "support/ScratchDir.h"
#include "uif/ULog.h"

namespace kl {
namespace {

// Test values only; the game's come from its settings.
constexpr const char* kSecret = "Tst6k9";
// Fourteen characters, so 14 bytes in UTF-8, which is above the 8 bytes a salt must have.
constexpr const char* kSalt = "TestSalt14chrs";

// Reads from the source tree, not from a scratch directory. A file that is not there reads as an
// empty string, which is why the openssl test asserts on the text before it decrypts it.
std::string Fixture(const char* name) {
    return test::ScratchDir::Read(std::string(KARTLINE_SOURCE_DIR) + "/tests/uif/fixtures/" + name);
}

class UIFCrypto : public ::testing::Test {
protected:
    // ULog passes nothing on while its console output is off, and the message checks below read
    // the log. The switch is static, so TearDown puts it back for tests that expect silence.
    void SetUp() override { ULog::SetConsoleOutput(true); }
    void TearDown() override { ULog::SetConsoleOutput(false); }

    // Runs the decryption and returns the failure's text; empty if it succeeded.
    static std::string DecryptFailure(const std::string& text, const char* secret = kSecret) {
        try {
            Crypto::DecryptStringAES(text, EncodingType::UTF_8, secret, kSalt);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(UIFCrypto, ReadsAFileWrittenWithTheOpensslCommandLine) {
    // The fixture has the older, unauthenticated form.
    const std::string file = Fixture("openssl_written.styx");
    ASSERT_FALSE(file.empty());
    // Starts at the value that is not expected, so the check on it passes only if the decryption
    // really sets it.
    SaveFormat format = SaveFormat::Authenticated;
    EXPECT_EQ(Crypto::DecryptStringAES(file, EncodingType::UTF_8, kSecret, kSalt, &format),
              Fixture("openssl_written.json"));
    EXPECT_EQ(format, SaveFormat::Unauthenticated);
}

TEST_F(UIFCrypto, EachWriteHasAFreshIvAndATagBehindTheMark) {
    const std::string text = R"({"data":[]})";
    const std::string a = Crypto::EncryptStringAES(text, EncodingType::UTF_8, kSecret, kSalt);
    const std::string b = Crypto::EncryptStringAES(text, EncodingType::UTF_8, kSecret, kSalt);
    // Text and keys are the same in both calls, so equal results would mean that an IV had been
    // used twice.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_of("\r\n"), std::string::npos);
    const crypto::Bytes bytes = crypto::Base64Decode(a);
    // Mark 4, IV length 4, IV 16, ciphertext 16, tag 32: 72 bytes. The 11 characters of the text
    // are padded to one AES block. A wrong size ends the test here, because the next check slices
    // the first 8 bytes.
    ASSERT_EQ(bytes.size(), 4u + 4u + 16u + 16u + 32u);
    EXPECT_EQ(crypto::Bytes(bytes.begin(), bytes.begin() + 8),
              (crypto::Bytes{'u', 'i', 'f', '2', 0x10, 0, 0, 0}));
    SaveFormat format = SaveFormat::Unauthenticated;
    EXPECT_EQ(Crypto::DecryptStringAES(a, EncodingType::UTF_8, kSecret, kSalt, &format), text);
    EXPECT_EQ(format, SaveFormat::Authenticated);
    EXPECT_EQ(Crypto::DecryptStringAES(b, EncodingType::UTF_8, kSecret, kSalt), text);
}

TEST_F(UIFCrypto, ALineEndAfterTheTextIsNotPartOfIt) {
    const std::string sealed = Crypto::EncryptStringAES("payload", EncodingType::UTF_8, kSecret, kSalt);
    const std::string old = Fixture("openssl_written.styx");
    // Two forms with two line ends make four cases. A refused text would throw and so fail the
    // test.
    for (const std::string& text : {sealed, old})
        for (const char* end : {"\n", "\r\n"})
            EXPECT_FALSE(Crypto::DecryptStringAES(text + end, EncodingType::UTF_8, kSecret, kSalt).empty())
                << text.substr(0, 8) << " + line end of " << std::strlen(end);
}

TEST_F(UIFCrypto, DamagedInputFailsWithTheDecryptMessage) {
    const std::string good = Crypto::EncryptStringAES("payload", EncodingType::UTF_8, kSecret, kSalt);
    crypto::Bytes sealed = crypto::Base64Decode(good);
    crypto::Bytes alteredTag = sealed;
    // The tag is the last 32 bytes, so this changes one bit of the tag and leaves the ciphertext
    // as it was.
    alteredTag.back() ^= 0x01;
    crypto::Bytes alteredCipher = sealed;
    alteredCipher[24] ^= 0x80;  // first byte after the IV
    // 40 bytes hold the mark, the length, the IV and one cipher block (4 + 4 + 16 + 16) and stop
    // just where the tag would begin.
    const crypto::Bytes tooShort(sealed.begin(), sealed.begin() + 40);
    // The older form has nothing to check; its own structure is all that can fail.
    const crypto::Bytes old = crypto::Base64Decode(Fixture("openssl_written.styx"));
    crypto::Bytes longPrefix = old;
    longPrefix[0] = 0xFF;  // 255 bytes of IV announced, fewer there
    // The prefix is a signed 32-bit number with its low byte first, so 0x80 in byte 3 sets the
    // sign: 0x80000010 is negative. A check against the upper limit alone would let such a length
    // through.
    crypto::Bytes negativePrefix = old;
    negativePrefix[3] = 0x80;
    struct Case {
        const char* name;
        std::string text;
        const char* secret;
        const char* failure;
    };
    // A wrong key shows at the tag in the sealed form and at the padding in the older one, which
    // has no tag. About one wrong key in 256 gives valid padding by chance, but fixture and key
    // are fixed here, so the outcome is the same on every run.
    const Case cases[] = {
        {"altered tag", crypto::Base64Encode(alteredTag), kSecret, "failed its authentication check"},
        {"altered ciphertext", crypto::Base64Encode(alteredCipher), kSecret,
         "failed its authentication check"},
        {"wrong key", good, "Wrong1", "failed its authentication check"},
        {"too short for a tag", crypto::Base64Encode(tooShort), kSecret, "too short"},
        {"old form, length prefix beyond the data", crypto::Base64Encode(longPrefix), kSecret,
         "Did not read byte array properly"},
        {"old form, negative length prefix", crypto::Base64Encode(negativePrefix), kSecret,
         "Did not read byte array properly"},
        {"old form, wrong key", Fixture("openssl_written.styx"), "Wrong1", "Padding is invalid"},
        {"shorter than a prefix", crypto::Base64Encode(crypto::Bytes{1, 0}), kSecret,
         "Stream did not contain properly formatted byte array"},
        {"not Base64", "not*base64!", kSecret, "not a valid Base-64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that a line logged by an earlier case cannot satisfy
        // this one.
        LogCapture log;
        const std::string failure = DecryptFailure(c.text, c.secret);
        // An unexpected success returns an empty text, in which the message cannot be found, so it
        // fails here too.
        EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        EXPECT_TRUE(log.Contains(std::string("could not decrypt per data save. Exception msg: ")));
    }
}

TEST_F(UIFCrypto, EmptyArgumentsFailWithTheirMessages) {
    struct Case {
        bool encrypt;
        const char* text;
        const char* secret;
        const char* parameter;
        const char* message;
    };
    // "AAAA" decodes to three bytes, too few for a length prefix. The failure must still name the
    // secret, so the secret has to be checked before the structure of the text.
    const Case cases[] = {
        {true, "", kSecret, "plainText", "Invalid input data to crypt"},
        {true, "x", "", "sharedSecret",
         "Invalid shared secret. Did you properly use the UIF setting editor? "},
        {false, "", kSecret, "cipherText", "Invalid encrypted data to decrypt."},
        {false, "AAAA", "", "sharedSecret",
         "Invalid shared secret. Did you properly use the UIF setting editor? "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        LogCapture log;
        try {
            if (c.encrypt)
                Crypto::EncryptStringAES(c.text, EncodingType::UTF_8, c.secret, kSalt);
            else
                Crypto::DecryptStringAES(c.text, EncodingType::UTF_8, c.secret, kSalt);
            ADD_FAILURE() << "no failure";
        } catch (const ArgumentError& e) {
            // The exception has to name the parameter, while the readable message is expected in
            // the log, as a whole line and not as a part of one.
            EXPECT_NE(std::string(e.what()).find(c.parameter), std::string::npos);
        }
        bool found = false;
        for (const auto& [level, line] : log.Lines()) found |= line == c.message;
        EXPECT_TRUE(found);
    }
}

TEST_F(UIFCrypto, SaltBytesInEveryEncoding) {
    using B = std::vector<uint8_t>;
    struct Case {
        EncodingType encoding;
        const char* text;
        B bytes;
    };
    // é is U+00E9. UTF-7 cuts its 16 bits into groups of six, 0, 14 and 36, which Base64 writes as
    // A, O and k, between + and -. A plain + becomes +- because + opens such a run. ASCII gives
    // one ? for the character, not one for each of its two UTF-8 bytes. The surrogate pair is
    // U+1F600: D83D and DE00, each with its low byte first.
    const Case cases[] = {
        {EncodingType::ASCII, "Ab1", {'A', 'b', '1'}},
        {EncodingType::ASCII, "é", {'?'}},
        {EncodingType::UTF_7, "Ab1", {'A', 'b', '1'}},
        {EncodingType::UTF_7, "a+b", {'a', '+', '-', 'b'}},
        {EncodingType::UTF_7, "é", {'+', 'A', 'O', 'k', '-'}},
        {EncodingType::UTF_8, "Aé", {'A', 0xC3, 0xA9}},
        {EncodingType::UTF_32, "A€", {'A', 0, 0, 0, 0xAC, 0x20, 0, 0}},
        {EncodingType::UNICODE, "A€", {'A', 0, 0xAC, 0x20}},
        {EncodingType::BIG_ENDIAN_UNICODE, "A€", {0, 'A', 0x20, 0xAC}},
        {EncodingType::UNICODE, "\xF0\x9F\x98\x80", {0x3D, 0xD8, 0x00, 0xDE}},  // a surrogate pair
    };
    for (const Case& c : cases) {
        const auto bytes = Crypto::GetSalt(c.text, c.encoding);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, c.bytes) << c.text << " as " << static_cast<int>(c.encoding);
    }
    EXPECT_FALSE(Crypto::GetSalt("salt", static_cast<EncodingType>(9)).has_value());

    // A salt in another encoding gives another key; one outside the enumeration or under 8 bytes fails.
    LogCapture quiet;
    // The 14 characters of kSalt are 28 bytes in UTF-16 and 14 in UTF-8, so the two calls do not
    // derive the same key. "short" has only 5 bytes.
    const std::string utf16 = Crypto::EncryptStringAES("x", EncodingType::UNICODE, kSecret, kSalt);
    EXPECT_EQ(Crypto::DecryptStringAES(utf16, EncodingType::UNICODE, kSecret, kSalt), "x");
    EXPECT_THROW(Crypto::DecryptStringAES(utf16, EncodingType::UTF_8, kSecret, kSalt), std::exception);
    EXPECT_THROW(Crypto::EncryptStringAES("x", static_cast<EncodingType>(9), kSecret, kSalt), std::exception);
    EXPECT_THROW(Crypto::EncryptStringAES("x", EncodingType::UTF_8, kSecret, "short"), std::exception);
}

}  // namespace
}  // namespace kl
