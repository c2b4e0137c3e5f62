/*
 * Wraps OpenSSL's libcrypto to provide hex digests, random tokens, Base64 and an Ed25519 signing
 * key. SigningKey keeps only the 32-byte private seed and rebuilds an EVP_PKEY from it on each
 * publicKeyRaw or sign call, so loadOrCreate must have succeeded first. Digests and random bytes
 * are turned into text through hex, two lower-case digits per byte.
 */
#include "devserver/Crypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace kelo::devserver::crypto {

namespace {

std::string digestHex(const EVP_MD *md, std::string_view data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // size receives the digest length, 16 bytes for MD5 and 32 for SHA-256, so hex returns 32 or
    // 64 digits.
    EVP_Digest(data.data(), data.size(), out, &size, md, nullptr);
    return hex(out, size);
}

using PKeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

PKeyPtr privateKey(const std::string &raw)
{
    // A seed that is not a valid Ed25519 private key gives a null pointer, which every caller
    // checks.
    return PKeyPtr(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(raw.data()), raw.size()),
                   &EVP_PKEY_free);
}

} // namespace

std::string hex(const void *data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // The high nibble comes first, so the byte 0xAB becomes "ab".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

Sha256::Sha256()
    : m_ctx(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX *>(m_ctx), EVP_sha256(), nullptr);
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(m_ctx));
}

void Sha256::add(const char *data, size_t size)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(m_ctx), data, size);
}

std::string Sha256::hexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Finishes the digest; the context is not reset here.
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(m_ctx), digest, &size);
    return hex(digest, size);
}

std::string md5Hex(std::string_view data)
{
    return digestHex(EVP_md5(), data);
}

std::string sha256Hex(std::string_view data)
{
    return digestHex(EVP_sha256(), data);
}

std::string randomHex(int bytes)
{
    std::string buffer(size_t(bytes), '\0');
    // The buffer holds `bytes` random bytes, so randomHex(16) yields 32 hex digits.
    RAND_bytes(reinterpret_cast<unsigned char *>(buffer.data()), bytes);
    return hex(buffer.data(), buffer.size());
}

bool SigningKey::loadOrCreate(const std::string &pemPath, std::string *error)
{
    if (FILE *file = std::fopen(pemPath.c_str(), "rb")) {
        PKeyPtr key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr), &EVP_PKEY_free);
        std::fclose(file);
        // size is both in and out: it gives the room in the 32-byte buffer and receives the number
        // of bytes written.
        size_t size = 32;
        m_privateRaw.assign(32, '\0');
        if (!key || !EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char *>(m_privateRaw.data()), &size)) {
            *error = "cannot read the installer signing key " + pemPath;
            return false;
        }
        return true;
    }
    // Any failure to open the file for reading, not only its absence, leads here and creates a new
    // seed.
    std::string seed(32, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(seed.data()), 32);
    PKeyPtr key = privateKey(seed);
    // The umask is narrowed only around fopen, so a newly created file gets no group or other
    // permissions. The old mask is restored at once for the rest of the process.
    const mode_t old = umask(077);
    FILE *file = std::fopen(pemPath.c_str(), "wb");
    umask(old);
    // The key is written as unencrypted PEM (no cipher or passphrase is given).
    if (!key || !file || !PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
        if (file)
            std::fclose(file);
        *error = "cannot write the installer signing key " + pemPath;
        return false;
    }
    std::fclose(file);
    // The seed is kept only after the file has been written, so a failed write leaves the key
    // unset.
    m_privateRaw = seed;
    return true;
}

std::string SigningKey::publicKeyRaw() const
{
    PKeyPtr key = privateKey(m_privateRaw);
    std::string raw(32, '\0');
    size_t size = raw.size();
    // Returns an empty string on failure, for example when no seed has been loaded.
    if (!key || !EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(raw.data()), &size))
        return {};
    return raw;
}

std::string SigningKey::sign(std::string_view data) const
{
    PKeyPtr key = privateKey(m_privateRaw);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    size_t size = signature.size();
    // Ed25519 signs in one shot with no separate digest, hence the null digest arguments. Any
    // failure returns an empty string.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                          reinterpret_cast<const unsigned char *>(data.data()), data.size())
            != 1)
        return {};
    return signature;
}

std::string token(std::string_view prefix, int bytes)
{
    std::string out(prefix);
    out += randomHex(bytes);
    return out;
}

std::string base64(std::string_view data)
{
    // Base64 needs 4 characters per 3 bytes, rounded up, and EVP_EncodeBlock also writes a
    // terminating NUL. Five bytes, for example, need 8 + 1 = 9 characters, and the resize drops
    // the NUL.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                  reinterpret_cast<const unsigned char *>(data.data()), int(data.size()));
    out.resize(size_t(n));
    return out;
}

std::string unbase64(std::string_view text)
{
    // Only whole groups of four characters are decoded; an empty or misaligned text gives an empty
    // result.
    if (text.empty() || text.size() % 4 != 0)
        return {};
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                  reinterpret_cast<const unsigned char *>(text.data()), int(text.size()));
    if (n < 0)
        return {};
    size_t size = size_t(n);
    // For example, "QUI=" decodes to 3 bytes with one '=', leaving a size of 2.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        --size; // the decoder counts the fill as bytes
    out.resize(size);
    return out;
}

bool verifyEd25519(std::string_view publicKeyRaw, std::string_view data, std::string_view signature)
{
    PKeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char *>(publicKeyRaw.data()),
                                            publicKeyRaw.size()),
                &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // True only when the key builds, the context exists and both verify steps return 1. A key of
    // the wrong length gives false.
    return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char *>(data.data()), data.size())
        == 1;
}

} // namespace kelo::devserver::crypto
