#pragma once
/// Small wrapper over OpenSSL 3: PBKDF2 (HMAC-SHA1 and HMAC-SHA256), HMAC-SHA256, AES-256-CBC with
/// PKCS#7 padding, a cryptographic random source and RFC 4648 Base64. Every failure throws
/// `CryptoError`.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kl::crypto {

using Bytes = std::vector<uint8_t>;

class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Key derivation of RFC 2898 (PBKDF2) with HMAC-SHA1.
Bytes Pbkdf2HmacSha1(std::string_view password, const Bytes& salt, int iterations, size_t length);
/// The same with HMAC-SHA256.
Bytes Pbkdf2HmacSha256(std::string_view password, const Bytes& salt, int iterations, size_t length);

constexpr size_t kHmacSha256Size = 32;
/// HMAC-SHA256 (RFC 2104) of the data.
Bytes HmacSha256(const Bytes& key, const uint8_t* data, size_t size);
/// Compares two buffers in a time that does not tell where they differ.
bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t size);

constexpr size_t kAes256KeySize = 32;
constexpr size_t kAesBlockSize = 16;

/// AES-256 in CBC mode with PKCS#7 padding. The key is 32 bytes and the IV 16.
Bytes Aes256CbcEncrypt(const Bytes& key, const Bytes& iv, std::string_view plain);
/// Throws on a wrong key or IV size, a length that is not whole blocks, or bad padding.
Bytes Aes256CbcDecrypt(const Bytes& key, const Bytes& iv, const uint8_t* data, size_t size);

/// Bytes from the cryptographic random source.
Bytes RandomBytes(size_t count);

/// Standard alphabet with "=" padding, no line breaks.
std::string Base64Encode(const uint8_t* data, size_t size);
inline std::string Base64Encode(const Bytes& data) {
    return Base64Encode(data.data(), data.size());
}
/// Strict: only the standard alphabet, correct padding with its unused bits zero (so every byte
/// sequence has one text), no whitespace.
Bytes Base64Decode(std::string_view text);

/// Overwrites the buffer so key material does not linger in memory.
void Cleanse(Bytes& bytes);

}  // namespace kl::crypto
