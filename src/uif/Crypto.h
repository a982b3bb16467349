#pragma once
/// The save store's string cipher: JSON text in, one line of Base64 out, and back.
///
/// Layout of the decoded bytes (authenticated form, always written): the mark "uif2", a signed
/// 32-bit little-endian IV length (always 16), the IV, the AES-256-CBC ciphertext (PKCS#7) of the
/// UTF-8 text, then an HMAC-SHA256 tag over everything before it (encrypt-then-MAC). The AES key
/// is the first 32 bytes of PBKDF2-HMAC-SHA1 (1000 iterations) over the shared secret and the
/// salt; the MAC key is PBKDF2-HMAC-SHA256 over the same secret with the salt behind a label of
/// its own, so the two keys are unrelated. The tag is checked before anything is decrypted.
///
/// The older form, still read, has no mark and no tag: IV length, IV, ciphertext. Its first four
/// bytes (10 00 00 00) differ from the mark in every byte, so no damage to one form reads as the
/// other. A line end after the text, as editors leave it, is not part of it. Failures are logged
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

/// Which form a decrypted text was stored in.
enum class SaveFormat { Authenticated, Unauthenticated };

class Crypto {
public:
    static constexpr int kIterations = 1000;
    static constexpr size_t kMinimumSaltBytes = 8;
    static constexpr std::string_view kMark = "uif2";

    /// The two keys of one key setting; cleared when dropped.
    struct Keys {
        std::vector<uint8_t> cipher;
        std::vector<uint8_t> mac;
        Keys() = default;
        Keys(const Keys&) = delete;
        Keys& operator=(const Keys&) = delete;
        Keys(Keys&&) = default;
        ~Keys();
    };

    static std::string EncryptStringAES(std::string_view plainText, EncodingType encodingType,
                                        std::string_view sharedSecret, std::string_view salt);
    /// `format`, when given, tells which form the text was in.
    static std::string DecryptStringAES(std::string_view cipherText, EncodingType encodingType,
                                        std::string_view sharedSecret, std::string_view salt,
                                        SaveFormat* format = nullptr);

    /// The steps below the two calls above, without their checks and log lines, for callers
    /// that derive the keys once for many texts. Each throws on failure.
    static Keys DeriveKeys(std::string_view sharedSecret, EncodingType encodingType, std::string_view salt);
    static std::string Seal(const Keys& keys, std::string_view plainText);
    static std::string Unseal(const Keys& keys, std::string_view cipherText, SaveFormat* format = nullptr);
    /// The salt's bytes in that encoding, without a byte-order mark; none for a value outside the
    /// enumeration. The string is read as UTF-8.
    static std::optional<std::vector<uint8_t>> GetSalt(std::string_view saltString,
                                                       EncodingType encodingType);
    /// One length-prefixed byte array: 4-byte little-endian length, then the bytes.
    static std::vector<uint8_t> ReadByteArray(ByteStream& stream);

private:
    static Keys DeriveKeys(std::string_view sharedSecret, const std::optional<std::vector<uint8_t>>& salt);
};

}  // namespace kl
