/*
 * Turns save text into one line of Base64 and back, with keys derived from a shared secret and a
 * salt. EncryptStringAES and DecryptStringAES check their arguments and log failures; between them
 * and the cipher, GetSalt gives the salt's bytes, DeriveKeys makes the two keys, and Seal or
 * Unseal does the work. No state is kept between calls, so a caller may derive Keys once and use
 * them for many texts. Reading needs the same secret and the same encoded salt bytes as writing
 * did.
 */
#include "uif/Crypto.h"

#include <algorithm>
#include <cstring>

#include "platform/crypto/Cipher.h"
#include "uif/ULog.h"

namespace kl {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// UTF-8 to code points; a malformed sequence becomes U+FFFD, as text decoders do.
std::vector<uint32_t> CodePoints(std::string_view text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        // The lead byte's high bits tell how many continuation bytes follow; -1 marks a byte that
        // can't start a sequence, such as a stray 0x80.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // Catches a sequence cut off by the end of the text, before text[i + k] could read past
        // it. The negative case is tested first, as adding -1 to the unsigned i would wrap at 0.
        if (extra < 0 || i + extra >= text.size()) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits. For E2 82 AC it is 0x0F, which leaves 2;
        // the next two bytes add six bits each and bring cp to 0x20AC.
        uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<uint8_t>(text[i + k]);
            if ((c >> 6) != 2) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest value each length may carry, which rejects overlong forms: C0 80 decodes to
        // 0, below the 0x80 required of two bytes.
        static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            // Only the lead byte is skipped, so in C3 41 the "A" after the bad byte is still
            // decoded.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::vector<uint16_t> Utf16(const std::vector<uint32_t>& points) {
    std::vector<uint16_t> out;
    for (uint32_t cp : points) {
        // Splits a point above the 16-bit range into a surrogate pair: 0x1F600 less 0x10000 is
        // 0xF600, which gives D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<uint16_t>(cp));
        }
    }
    return out;
}

// RFC 2152: the directly encoded set, and "+" base64 of UTF-16BE "-" for everything else.
bool Utf7Direct(uint32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also matches the terminating zero, so without the first test a NUL would count as
    // directly encoded.
    return c != 0 && std::strchr("'(),-./:? \t\r\n", static_cast<int>(c)) != nullptr;
}

std::vector<uint8_t> Utf7(const std::vector<uint32_t>& points) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    const std::vector<uint16_t> units = Utf16(points);
    for (size_t i = 0; i < units.size();) {
        if (units[i] < 0x80 && Utf7Direct(units[i])) {
            out.push_back(static_cast<uint8_t>(units[i++]));
            continue;
        }
        // "+" opens a base64 run, so a literal one is written as "+-".
        if (units[i] == '+') {
            out.push_back('+');
            out.push_back('-');
            ++i;
            continue;
        }
        out.push_back('+');
        uint32_t bits = 0;
        int count = 0;
        // One run takes in all neighbouring units that need base64 and ends at the first direct
        // character or "+", which the outer loop then handles.
        for (; i < units.size() && !(units[i] < 0x80 && (Utf7Direct(units[i]) || units[i] == '+')); ++i) {
            // At most 4 bits are left over from the unit before, so 20 bits are pending at most
            // and the 32-bit buffer loses none that are still needed.
            bits = (bits << 16) | units[i];
            count += 16;
            while (count >= 6) {
                count -= 6;
                out.push_back(static_cast<uint8_t>(kAlphabet[(bits >> count) & 63]));
            }
        }
        // Left-over bits are padded with zeros to a full digit. The unit 0x00E9 gives the digits 0
        // and 14 with 1001 left, padded to 36, so the run reads "+AOk-".
        if (count > 0) out.push_back(static_cast<uint8_t>(kAlphabet[(bits << (6 - count)) & 63]));
        out.push_back('-');
    }
    return out;
}

// Logs before throwing, so a malformed stream reaches the log even when Unseal is called directly;
// under DecryptStringAES the catch block logs it once more.
[[noreturn]] void FailFormat(const char* text) {
    std::runtime_error failure(text);
    ULog::PrintException(failure);
    ULog::PrintError(text);
    throw failure;
}

// Called outside the callers' try blocks, so an empty secret is logged here and not again by them.
void CheckSecret(std::string_view sharedSecret) {
    if (!sharedSecret.empty()) return;
    ArgumentError failure("sharedSecret");
    ULog::PrintException(failure);
    ULog::PrintError("Invalid shared secret. Did you properly use the UIF setting editor? ");
    throw failure;
}

// Keeps the MAC key apart from the AES key, though both come from the same secret and salt.
constexpr std::string_view kMacLabel = "uif.styx authentication key/";
constexpr size_t kLengthPrefix = 4;

// Low byte first, matching ReadByteArray: 16 becomes 10 00 00 00.
void AppendLength(std::vector<uint8_t>& out, size_t length) {
    const auto value = static_cast<uint32_t>(length);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The decrypted bytes as text; a leading byte-order mark is skipped.
std::string PlainText(std::vector<uint8_t>& plain) {
    size_t start = 0;
    if (plain.size() >= 3 && plain[0] == 0xEF && plain[1] == 0xBB && plain[2] == 0xBF) start = 3;
    std::string text(plain.begin() + static_cast<std::ptrdiff_t>(start), plain.end());
    // The buffer comes in by reference so that the caller's own bytes are wiped, once the text has
    // been copied out.
    crypto::Cleanse(plain);
    return text;
}

}  // namespace

// A short read is not an error here: asking for 4 bytes with 2 left copies 2 and returns 2, so the
// caller has to compare the count.
size_t ByteStream::Read(uint8_t* out, size_t count) {
    const size_t n = std::min(count, Remaining());
    if (n > 0) std::memcpy(out, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

// The encoding decides which bytes enter the key derivation: U+00E9 is C3 A9 as UTF_8 but E9 00 as
// UNICODE.
std::optional<std::vector<uint8_t>> Crypto::GetSalt(std::string_view saltString, EncodingType encodingType) {
    const std::vector<uint32_t> points = CodePoints(saltString);
    std::vector<uint8_t> out;
    switch (encodingType) {
        case EncodingType::ASCII:
            for (uint32_t cp : points) out.push_back(cp < 0x80 ? static_cast<uint8_t>(cp) : '?');
            return out;
        case EncodingType::UTF_7:
            return Utf7(points);
        case EncodingType::UTF_8:
            for (uint32_t cp : points) {
                if (cp < 0x80) {
                    out.push_back(static_cast<uint8_t>(cp));
                } else if (cp < 0x800) {
                    out.push_back(static_cast<uint8_t>(0xC0 | (cp >> 6)));
                    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
                } else if (cp < 0x10000) {
                    out.push_back(static_cast<uint8_t>(0xE0 | (cp >> 12)));
                    out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
                    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
                } else {
                    out.push_back(static_cast<uint8_t>(0xF0 | (cp >> 18)));
                    out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
                    out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
                    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
                }
            }
            return out;
        case EncodingType::UTF_32:
            for (uint32_t cp : points)
                for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(cp >> shift));
            return out;
        case EncodingType::UNICODE:
            for (uint16_t u : Utf16(points)) {
                out.push_back(static_cast<uint8_t>(u));
                out.push_back(static_cast<uint8_t>(u >> 8));
            }
            return out;
        case EncodingType::BIG_ENDIAN_UNICODE:
            for (uint16_t u : Utf16(points)) {
                out.push_back(static_cast<uint8_t>(u >> 8));
                out.push_back(static_cast<uint8_t>(u));
            }
            return out;
    }
    // Reached only for a value outside the enumeration; DeriveKeys turns the missing result into
    // an exception.
    return std::nullopt;
}

// On success the stream stands just behind the array, which is how Unseal finds the ciphertext
// after the IV.
std::vector<uint8_t> Crypto::ReadByteArray(ByteStream& stream) {
    uint8_t prefix[4];
    if (stream.Read(prefix, 4) != 4) FailFormat("Stream did not contain properly formatted byte array");
    // Assembled unsigned and then read as signed, so a prefix with its top bit set turns negative
    // and is refused below.
    const auto length = static_cast<int32_t>(uint32_t(prefix[0]) | (uint32_t(prefix[1]) << 8) |
                                             (uint32_t(prefix[2]) << 16) | (uint32_t(prefix[3]) << 24));
    // Checked before allocating, so a damaged prefix never asks for gigabytes.
    if (length < 0 || static_cast<size_t>(length) > stream.Remaining())
        FailFormat("Did not read byte array properly");
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    stream.Read(bytes.data(), bytes.size());
    return bytes;
}

Crypto::Keys::~Keys() {
    crypto::Cleanse(cipher);
    crypto::Cleanse(mac);
}

Crypto::Keys Crypto::DeriveKeys(std::string_view sharedSecret,
                                const std::optional<std::vector<uint8_t>>& salt) {
    if (!salt) throw std::invalid_argument("The salt's encoding is not supported");
    // The limit counts encoded bytes, not characters: four ASCII letters fail as UTF_8 but pass as
    // UNICODE, where they take eight bytes.
    if (salt->size() < kMinimumSaltBytes) throw std::invalid_argument("Salt is not at least eight bytes.");
    Keys keys;
    // The hash, iteration count and key size are part of the stored format; changing one makes
    // existing texts unreadable.
    keys.cipher = crypto::Pbkdf2HmacSha1(sharedSecret, *salt, kIterations, crypto::kAes256KeySize);
    std::vector<uint8_t> macSalt(kMacLabel.begin(), kMacLabel.end());
    macSalt.insert(macSalt.end(), salt->begin(), salt->end());
    keys.mac = crypto::Pbkdf2HmacSha256(sharedSecret, macSalt, kIterations, crypto::kHmacSha256Size);
    return keys;
}

Crypto::Keys Crypto::DeriveKeys(std::string_view sharedSecret, EncodingType encodingType,
                                std::string_view salt) {
    return DeriveKeys(sharedSecret, GetSalt(salt, encodingType));
}

std::string Crypto::Seal(const Keys& keys, std::string_view plainText) {
    // A fresh IV for each call makes two seals of the same text differ. It is stored unencrypted
    // because Unseal needs it to decrypt.
    const std::vector<uint8_t> iv = crypto::RandomBytes(crypto::kAesBlockSize);
    const std::vector<uint8_t> cipher = crypto::Aes256CbcEncrypt(keys.cipher, iv, plainText);
    std::vector<uint8_t> buffer(kMark.begin(), kMark.end());
    buffer.reserve(kMark.size() + kLengthPrefix + iv.size() + cipher.size() + crypto::kHmacSha256Size);
    AppendLength(buffer, iv.size());
    buffer.insert(buffer.end(), iv.begin(), iv.end());
    buffer.insert(buffer.end(), cipher.begin(), cipher.end());
    // Computed once the buffer holds everything but the tag. Unseal repeats it over the same
    // range, so a field added after this point would break the check.
    const std::vector<uint8_t> tag = crypto::HmacSha256(keys.mac, buffer.data(), buffer.size());
    buffer.insert(buffer.end(), tag.begin(), tag.end());
    return crypto::Base64Encode(buffer);
}

std::string Crypto::Unseal(const Keys& keys, std::string_view cipherText, SaveFormat* format) {
    while (!cipherText.empty() && (cipherText.back() == '\n' || cipherText.back() == '\r'))
        cipherText.remove_suffix(1);
    std::vector<uint8_t> bytes = crypto::Base64Decode(cipherText);
    // The size is tested first, so std::equal never reads past a short input.
    const bool marked = bytes.size() >= kMark.size() && std::equal(kMark.begin(), kMark.end(), bytes.begin());
    if (!marked) {
        // The older form: nothing to check it against.
        ByteStream stream(std::move(bytes));
        const std::vector<uint8_t> iv = ReadByteArray(stream);
        std::vector<uint8_t> plain =
            crypto::Aes256CbcDecrypt(keys.cipher, iv, stream.Current(), stream.Remaining());
        if (format) *format = SaveFormat::Unauthenticated;
        return PlainText(plain);
    }
    // 4 bytes of mark, 4 of length, 16 of IV, one 16-byte cipher block and a 32-byte tag make 72.
    // Padding fills a whole block even for empty text, so Seal produces nothing shorter, and the
    // subtraction below can't wrap.
    constexpr size_t kSmallest = kMark.size() + kLengthPrefix + crypto::kAesBlockSize +
                                 crypto::kAesBlockSize + crypto::kHmacSha256Size;
    if (bytes.size() < kSmallest)
        throw std::runtime_error("The save data is too short for its authentication tag");
    const size_t signedSize = bytes.size() - crypto::kHmacSha256Size;
    const std::vector<uint8_t> tag = crypto::HmacSha256(keys.mac, bytes.data(), signedSize);
    if (!crypto::EqualInConstantTime(tag.data(), bytes.data() + signedSize, tag.size()))
        throw std::runtime_error(
            "The save data failed its authentication check: it was altered or written with another key");
    // Leaves out the mark and the tag, so what remains after the IV is exactly the ciphertext.
    ByteStream stream(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(kMark.size()),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(signedSize)));
    const std::vector<uint8_t> iv = ReadByteArray(stream);
    std::vector<uint8_t> plain =
        crypto::Aes256CbcDecrypt(keys.cipher, iv, stream.Current(), stream.Remaining());
    // Set only after decryption succeeded; when something throws, the caller's value stays as it
    // was.
    if (format) *format = SaveFormat::Authenticated;
    return PlainText(plain);
}

std::string Crypto::EncryptStringAES(std::string_view plainText, EncodingType encodingType,
                                     std::string_view sharedSecret, std::string_view salt) {
    // An unsupported encoding isn't reported here: DeriveKeys raises it inside the try, after the
    // checks for empty arguments.
    const auto saltBytes = GetSalt(salt, encodingType);
    if (plainText.empty()) {
        ArgumentError failure("plainText");
        ULog::PrintException(failure);
        ULog::PrintError("Invalid input data to crypt");
        throw failure;
    }
    CheckSecret(sharedSecret);
    try {
        return Seal(DeriveKeys(sharedSecret, saltBytes), plainText);
    } catch (const std::exception& e) {
        ULog::PrintException(e);
        ULog::PrintError(std::string("could not encrypt per data save. Exception msg: ") + e.what());
        // A bare throw passes on the original exception with its type intact.
        throw;
    }
}

std::string Crypto::DecryptStringAES(std::string_view cipherText, EncodingType encodingType,
                                     std::string_view sharedSecret, std::string_view salt,
                                     SaveFormat* format) {
    const auto saltBytes = GetSalt(salt, encodingType);
    if (cipherText.empty()) {
        ArgumentError failure("cipherText");
        ULog::PrintException(failure);
        ULog::PrintError("Invalid encrypted data to decrypt.");
        throw failure;
    }
    CheckSecret(sharedSecret);
    try {
        // The keys are a temporary, so they are wiped as soon as this statement ends, also when
        // Unseal throws.
        return Unseal(DeriveKeys(sharedSecret, saltBytes), cipherText, format);
    } catch (const std::exception& e) {
        ULog::PrintException(e);
        ULog::PrintError(std::string("could not decrypt per data save. Exception msg: ") + e.what());
        throw;
    }
}

}  // namespace kl
