#pragma once

#include <string>
#include <string_view>

// Digests and the installer signature key, on OpenSSL's libcrypto.
namespace kelo::devserver::crypto {

std::string md5Hex(std::string_view data);    // 32 lower-case hex digits
std::string sha256Hex(std::string_view data); // 64 lower-case hex digits
std::string randomHex(int bytes);             // a fresh random token
std::string token(std::string_view prefix, int bytes); // prefix + randomHex(bytes)
std::string hex(const void *data, size_t size); // lower-case hex digits

// SHA-256 over data given in pieces.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    void add(const char *data, size_t size);
    std::string hexDigest(); // ends the digest

private:
    void *m_ctx;
};

// An Ed25519 key pair kept as a PEM file; created on first use.
class SigningKey
{
public:
    // Loads the key from `pemPath`, or creates it there (mode 0600) when the file does not exist.
    bool loadOrCreate(const std::string &pemPath, std::string *error);
    std::string publicKeyRaw() const;              // the raw 32-byte public key
    std::string sign(std::string_view data) const; // the raw 64-byte detached signature

private:
    std::string m_privateRaw; // the 32-byte seed
};

std::string base64(std::string_view data);
std::string unbase64(std::string_view text); // empty when the text is not Base64
bool verifyEd25519(std::string_view publicKeyRaw, std::string_view data, std::string_view signature);

} // namespace kelo::devserver::crypto
