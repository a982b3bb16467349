#pragma once
/// The save store's string cipher: JSON text in, one line of Base64 out, and back.
///
/// Layout of the decoded bytes: a signed 32-bit little-endian IV length (always 16), the IV, then
/// the AES-256-CBC ciphertext (PKCS#7) of the UTF-8 text. The key is the first 32 bytes of
/// PBKDF2-HMAC-SHA1 (1000 iterations) over the shared secret and the salt. Failures are logged
/// through ULog and raised.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kl {

/// Text encoding of the salt. (`BIG_ENDIAN` is a C library macro, hence the longer last name.)
enum class EncodingType : int {
    ASCII = 0,
    UTF_7 = 1,
    UTF_8 = 2,
    UTF_32 = 3,
    UNICODE = 4,
    BIG_ENDIAN_UNICODE = 5
};

/// An argument that must not be empty was empty.
class ArgumentError : public std::invalid_argument {
public:
    explicit ArgumentError(const std::string& parameter)
        : std::invalid_argument("Value cannot be null or empty. (Parameter '" + parameter + "')") {}
};

/// A byte stream read from the front.
class ByteStream {
public:
    explicit ByteStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    /// Copies up to `count` bytes into `out`; returns how many were available.
    size_t Read(uint8_t* out, size_t count);
    size_t Remaining() const { return bytes_.size() - position_; }
    const uint8_t* Current() const { return bytes_.data() + position_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

class Crypto {
public:
    static constexpr int kIterations = 1000;
    static constexpr size_t kMinimumSaltBytes = 8;

    static std::string EncryptStringAES(std::string_view plainText, EncodingType encodingType,
                                        std::string_view sharedSecret, std::string_view salt);
    static std::string DecryptStringAES(std::string_view cipherText, EncodingType encodingType,
                                        std::string_view sharedSecret, std::string_view salt);
    /// The salt's bytes in that encoding, without a byte-order mark; none for a value outside the
    /// enumeration. The string is read as UTF-8.
    static std::optional<std::vector<uint8_t>> GetSalt(std::string_view saltString,
                                                       EncodingType encodingType);
    /// One length-prefixed byte array: 4-byte little-endian length, then the bytes.
    static std::vector<uint8_t> ReadByteArray(ByteStream& stream);

private:
    static std::vector<uint8_t> DeriveKey(std::string_view sharedSecret,
                                          const std::optional<std::vector<uint8_t>>& salt);
};

}  // namespace kl
