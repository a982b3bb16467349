/*
 * Checks the key derivation, HMAC, AES-256-CBC, Base64 and random-byte functions against published
 * vectors and against input they must refuse. FromHex and FromText turn readable literals into
 * Bytes, so that expected and actual results compare as whole buffers. The AES tests share one
 * constant key, IV, plaintext and cipher text. A refusal shows as a CryptoError.
 */
#include "platform/crypto/Cipher.h"

#include <gtest/gtest.h>

namespace kl::crypto {
namespace {

// Takes two digits per byte, so "0c60" gives 0x0c, 0x60. A last unpaired digit is dropped without
// an error, because the loop needs i + 1 inside the text.
Bytes FromHex(std::string_view hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

Bytes FromText(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(Pbkdf2HmacSha1, MatchesTheRfc6070Vectors) {
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        const char* derived;
    };
    const Case cases[] = {
        {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    };
    for (const Case& c : cases) {
        // The expected text also sets the length asked for. The last case has 50 digits, so 25
        // bytes: more than one 20-byte SHA-1 output, which makes the derivation compute a second
        // block and cut it.
        const Bytes expected = FromHex(c.derived);
        EXPECT_EQ(Pbkdf2HmacSha1(c.password, FromText(c.salt), c.iterations, expected.size()), expected)
            << c.password << " / " << c.iterations;
    }
    EXPECT_THROW(Pbkdf2HmacSha1("password", FromText("salt"), 0, 20), CryptoError);
}

TEST(Pbkdf2HmacSha256, MatchesTheRfc7914Vectors) {
    // 64 bytes are two SHA-256 outputs, so both vectors cover the joining of blocks.
    EXPECT_EQ(Pbkdf2HmacSha256("passwd", FromText("salt"), 1, 64),
              FromHex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                      "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    EXPECT_EQ(Pbkdf2HmacSha256("Password", FromText("NaCl"), 80000, 64),
              FromHex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                      "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"));
}

TEST(HmacSha256, MatchesTheRfc4231VectorsAndComparesWhole) {
    EXPECT_EQ(HmacSha256(FromText("Jefe"), FromText("what do ya want for nothing?").data(), 28),
              FromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    // A key longer than the block is hashed first (test case 6).
    const Bytes longKey(131, 0xaa);
    const Bytes text = FromText("Test Using Larger Than Block-Size Key - Hash Key First");
    EXPECT_EQ(HmacSha256(longKey, text.data(), text.size()),
              FromHex("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"));
    // The two differ in the last byte alone (0x33 against 0x34), so a comparison that stops short
    // would call them equal.
    const Bytes a = FromHex("00112233"), b = FromHex("00112234");
    EXPECT_TRUE(EqualInConstantTime(a.data(), a.data(), a.size()));
    EXPECT_FALSE(EqualInConstantTime(a.data(), b.data(), a.size()));
}

// NIST SP 800-38A, F.2.5 (CBC-AES256.Encrypt).
const Bytes kNistKey = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const Bytes kNistIv = FromHex("000102030405060708090a0b0c0d0e0f");
const Bytes kNistPlain = FromHex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const Bytes kNistCipher = FromHex(
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");

TEST(Aes256Cbc, MatchesTheNistVectorAndAddsOneBlockOfPadding) {
    const std::string plain(kNistPlain.begin(), kNistPlain.end());
    const Bytes cipher = Aes256CbcEncrypt(kNistKey, kNistIv, plain);
    // Asserted, not just expected: the next check reads 64 bytes from the start and would run past
    // a shorter result. Here 64 bytes of text give 80 of cipher text.
    ASSERT_EQ(cipher.size(), kNistCipher.size() + kAesBlockSize);  // PKCS#7: a whole block of 16s
    EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 64), kNistCipher);
    EXPECT_EQ(Aes256CbcDecrypt(kNistKey, kNistIv, cipher.data(), cipher.size()), kNistPlain);

    // A short text is padded to one block and comes back whole.
    const Bytes shortCipher = Aes256CbcEncrypt(kNistKey, kNistIv, "abc");
    // 3 bytes of text take 13 bytes of padding, each 0x0d, to fill the 16.
    EXPECT_EQ(shortCipher.size(), 16u);
    EXPECT_EQ(Aes256CbcDecrypt(kNistKey, kNistIv, shortCipher.data(), shortCipher.size()), FromText("abc"));
}

TEST(Aes256Cbc, RejectsWrongKeysSizesAndPadding) {
    const Bytes cipher = Aes256CbcEncrypt(kNistKey, kNistIv, "some save text");
    Bytes wrongKey = kNistKey;
    wrongKey[0] ^= 0x01;
    // A wrong key shows through the padding of the decrypted block. The inputs are fixed, so the
    // outcome is the same on each run.
    EXPECT_THROW(Aes256CbcDecrypt(wrongKey, kNistIv, cipher.data(), cipher.size()), CryptoError);
    // One byte less is no multiple of the block size. Nor can 0 bytes be a real result, since even
    // an empty text gets a block of padding.
    EXPECT_THROW(Aes256CbcDecrypt(kNistKey, kNistIv, cipher.data(), cipher.size() - 1), CryptoError);
    EXPECT_THROW(Aes256CbcDecrypt(kNistKey, kNistIv, cipher.data(), 0), CryptoError);
    EXPECT_THROW(Aes256CbcEncrypt(Bytes(16), kNistIv, "x"), CryptoError);
    EXPECT_THROW(Aes256CbcEncrypt(kNistKey, Bytes(8), "x"), CryptoError);
}

TEST(Base64, MatchesTheRfc4648VectorsBothWays) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(FromText(plain)), encoded);
        EXPECT_EQ(Base64Decode(encoded), FromText(plain));
    }
    // 256 bytes leave one over after 85 groups of three, so the text ends in two '='. 0xf9 and
    // 0xff each open a group and bring in '+' and '/'.
    const Bytes every = [] {
        Bytes b;
        for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i));
        return b;
    }();
    EXPECT_EQ(Base64Decode(Base64Encode(every)), every);
}

// In "Zh==" the 'h' stands for 33, binary 100001, and its low four bits lie beyond the one decoded
// byte. The strict form wants them zero, as in 'g' (32).
TEST(Base64, RejectsTextOutsideTheStrictForm) {
    // "Zh==" and "Zm9=" carry bits the padding leaves unused: another text for "f" and "fo".
    for (const char* bad :
         {"Zg=", "Zg=a", "Z===", "====", "Zm9v\n", "Zm 9v", "Zm9-", "Zg==Zg==", "Zm9v!A==", "Zh==", "Zm9="})
        EXPECT_THROW(Base64Decode(bad), CryptoError) << bad;
}

TEST(RandomBytes, GivesTheLengthAskedAndFreshBytesEachTime) {
    const Bytes a = RandomBytes(16), b = RandomBytes(16);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(RandomBytes(0).empty());
}

}  // namespace
}  // namespace kl::crypto
