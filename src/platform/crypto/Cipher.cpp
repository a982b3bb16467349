/*
 * Derives keys, computes HMACs, encrypts and decrypts with AES-256-CBC and draws random bytes
 * through OpenSSL, and does Base64 by hand. Results come back by value, and failures are thrown as
 * CryptoError, mostly by way of Fail. The IV is not stored in the ciphertext, so a caller must
 * keep it and pass the same key and IV to decrypt.
 */
#include "platform/crypto/Cipher.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

namespace kl::crypto {
namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::string message = what;
    // Quotes the earliest queued OpenSSL error; the rest are cleared below so that a later failure
    // does not report them.
    if (const unsigned long code = ERR_get_error(); code != 0) {
        std::array<char, 256> text{};
        ERR_error_string_n(code, text.data(), text.size());
        message += " (";
        message += text.data();
        message += ")";
    }
    ERR_clear_error();
    throw CryptoError(message);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext MakeContext() {
    // The deleter frees the context when a later Fail throws.
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) Fail("cannot create a cipher context");
    return ctx;
}

void CheckKeyAndIv(const Bytes& key, const Bytes& iv) {
    // OpenSSL takes the key and IV as bare pointers and reads 32 and 16 bytes, so a shorter buffer
    // would be read past its end.
    if (key.size() != kAes256KeySize) Fail("AES-256 needs a 32-byte key");
    if (iv.size() != kAesBlockSize)
        Fail("Specified initialization vector (IV) does not match the block size");
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Covers '=' too, which Base64Decode has to handle before asking here.
    return -1;
}

Bytes Pbkdf2(const EVP_MD* digest, std::string_view password, const Bytes& salt, int iterations,
             size_t length) {
    if (iterations < 1) Fail("PBKDF2 needs at least one iteration");
    Bytes out(length);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, digest, static_cast<int>(length),
                          out.data()) != 1)
        Fail("PBKDF2 key derivation failed");
    return out;
}

}  // namespace

Bytes Pbkdf2HmacSha1(std::string_view password, const Bytes& salt, int iterations, size_t length) {
    return Pbkdf2(EVP_sha1(), password, salt, iterations, length);
}

Bytes Pbkdf2HmacSha256(std::string_view password, const Bytes& salt, int iterations, size_t length) {
    return Pbkdf2(EVP_sha256(), password, salt, iterations, length);
}

Bytes HmacSha256(const Bytes& key, const uint8_t* data, size_t size) {
    Bytes out(kHmacSha256Size);
    unsigned int written = 0;
    static const uint8_t kNothing = 0;  // HMAC wants a pointer even for no data
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), size > 0 ? data : &kNothing, size,
              out.data(), &written) ||
        written != kHmacSha256Size)
        Fail("HMAC-SHA256 failed");
    return out;
}

// The time taken does not depend on where the bytes differ, as it may with memcmp. Both buffers
// must hold size bytes; comparing lengths is up to the caller.
bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t size) {
    return CRYPTO_memcmp(a, b, size) == 0;
}

Bytes Aes256CbcEncrypt(const Bytes& key, const Bytes& iv, std::string_view plain) {
    CheckKeyAndIv(key, iv);
    CipherContext ctx = MakeContext();
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1)
        Fail("cannot start AES encryption");
    // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes of text become 32, and 16
    // also become 32.
    Bytes out(plain.size() + kAesBlockSize);
    int written = 0, last = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &written,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1)
        Fail("AES encryption failed");
    // Writes the padded last block straight after what the update produced; the resize then drops
    // the unused room.
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &last) != 1) Fail("AES encryption failed");
    out.resize(static_cast<size_t>(written + last));
    return out;
}

Bytes Aes256CbcDecrypt(const Bytes& key, const Bytes& iv, const uint8_t* data, size_t size) {
    CheckKeyAndIv(key, iv);
    // Padding means even empty text encrypts to one block, so valid input is never empty.
    if (size == 0 || size % kAesBlockSize != 0) Fail("The input data is not a complete block");
    CipherContext ctx = MakeContext();
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1)
        Fail("cannot start AES decryption");
    Bytes out(size + kAesBlockSize);
    int written = 0, last = 0;
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &written, data, static_cast<int>(size)) != 1)
        Fail("AES decryption failed");
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
        // The update holds back the last block and its padding is checked only at the end, when
        // earlier plaintext may already be in the buffer; hence the wipe before throwing.
        OPENSSL_cleanse(out.data(), out.size());
        ERR_clear_error();
        // Thrown directly so that the message is fixed, with no OpenSSL detail added.
        throw CryptoError("Padding is invalid and cannot be removed");
    }
    out.resize(static_cast<size_t>(written + last));
    return out;
}

Bytes RandomBytes(size_t count) {
    Bytes out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) Fail("the random source failed");
    return out;
}

std::string Base64Encode(const uint8_t* data, size_t size) {
    std::string out;
    // Rounds up to whole groups of three: 4 bytes give 8 characters.
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t b0 = data[i];
        const uint32_t b1 = i + 1 < size ? data[i + 1] : 0;
        const uint32_t b2 = i + 2 < size ? data[i + 2] : 0;
        // Three bytes make 24 bits, cut into four 6-bit indexes. The single byte 0x4D becomes
        // 0x4D0000, giving 19, 16 and two pads: "TQ==".
        const uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        out += kAlphabet[(triple >> 18) & 63];
        out += kAlphabet[(triple >> 12) & 63];
        out += i + 1 < size ? kAlphabet[(triple >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[triple & 63] : '=';
    }
    return out;
}

Bytes Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0)
        Fail("The input is not a valid Base-64 string: its length is not a multiple of 4");
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool lastQuad = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding is taken only in the last two places of the final group, and the test below
            // refuses a letter after it, so "TQ=A" fails.
            if (c == '=' && lastQuad && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0 || (v[k] = Base64Value(c)) < 0)
                Fail("The input is not a valid Base-64 string: bad character at offset " +
                     std::to_string(i + k));
        }
        // Bits the padding leaves unused must be zero, or several texts would name the same bytes.
        if ((padding == 1 && (v[2] & 3) != 0) || (padding == 2 && (v[1] & 15) != 0))
            Fail("The input is not a valid Base-64 string: stray bits before the padding at offset " +
                 std::to_string(i));
        const uint32_t triple =
            (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | v[3];
        // "TQ==" gives 0x4D0000 and two pads, so only 0x4D is kept.
        out.push_back(static_cast<uint8_t>(triple >> 16));
        if (padding < 2) out.push_back(static_cast<uint8_t>(triple >> 8));
        if (padding < 1) out.push_back(static_cast<uint8_t>(triple));
    }
    return out;
}

void Cleanse(Bytes& bytes) {
    // OPENSSL_cleanse is not optimised away as a plain memset may be; the vector keeps its size.
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace kl::crypto
