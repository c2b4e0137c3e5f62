/*
 * Tests the update check's pure helpers. compareVersions orders four-part numeric versions and
 * reports anything else as Malformed. parseVersionFile splits "version#url". isAllowedInstallerUrl
 * and installerFileName vet and name the download. verifyInstaller checks an Ed25519 signature
 * over the installer file against a base64 public key. The local helpers make key pairs and
 * signatures with OpenSSL so the tests need no fixed key.
 */
#include "app/VersionCheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/evp.h>

using namespace kelo::update;

TEST(VersionCheck, VersionsCompareAsNumbers)
{
    const struct
    {
        const char *local;
        const char *server;
        // The cases show the rules: exactly four parts, each made only of digits, with a leading
        // zero allowed ("05" equals "5"). A sign, a space, an empty part or a wrong part count on
        // either side gives Malformed.
        VersionOrder order;
    } cases[] = {
        {"5.0.3.4", "5.0.3.5", VersionOrder::LocalOlder},
        {"5.0.3.4", "5.0.3.4", VersionOrder::Equal},
        {"5.0.3.4", "5.0.3.10", VersionOrder::LocalOlder},
        {"5.0.10.0", "5.0.9.0", VersionOrder::LocalNewer},
        {"5.0.3.4", "5.0.3", VersionOrder::Malformed},
        {"5.0.3.4", "5.0.3.4.1", VersionOrder::Malformed},
        {"5.0.3.4", "", VersionOrder::Malformed},
        {"", "5.0.3.4", VersionOrder::Malformed},
        {"5.0.3.4", "5.0.x.4", VersionOrder::Malformed},
        {"5.0.3.4", "5..3.4", VersionOrder::Malformed},
        {"5.0.3.4", "5.0.3.-4", VersionOrder::Malformed},
        {"5.0.3.4", " 5.0.3.5", VersionOrder::Malformed},
        {"5.0.3.4", "05.0.3.4", VersionOrder::Equal},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compareVersions(c.local, c.server), c.order) << c.local << " vs " << c.server;
}

TEST(VersionCheck, VersionFileNeedsAHash)
{
    // Everything after the first '#' is the URL, with its leading space and trailing CRLF removed.
    // Later '#' characters stay in the URL, and a line without '#' is refused.
    const auto file = parseVersionFile("5.0.3.5# http://h/updates/kelo-5.0.3.5.run\r\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->version, "5.0.3.5");
    EXPECT_EQ(file->url, "http://h/updates/kelo-5.0.3.5.run");
    EXPECT_FALSE(parseVersionFile("5.0.3.4"));
    EXPECT_FALSE(parseVersionFile(""));
    const auto twoHashes = parseVersionFile("1.0.0.1#http://h/a#b");
    ASSERT_TRUE(twoHashes);
    EXPECT_EQ(twoHashes->version, "1.0.0.1");
    EXPECT_EQ(twoHashes->url, "http://h/a#b");
}

TEST(VersionCheck, InstallerAddresses)
{
    EXPECT_TRUE(isAllowedInstallerUrl("http://h/a.run"));
    EXPECT_TRUE(isAllowedInstallerUrl("HTTPS://h/a.run"));
    for (const char *url : {"file:///tmp/a.run", "ftp://h/a.run", "javascript:alert(1)", "", "http://"})
        EXPECT_FALSE(isAllowedInstallerUrl(url)) << url;
    // The file name is the last path segment with the query removed. When the path has no segment,
    // "keloApp" is used.
    EXPECT_EQ(installerFileName("http://h/u/kelo-1.2.AppImage?x=1"), "kelo-1.2.AppImage");
    EXPECT_EQ(installerFileName("http://h/"), "keloApp");
}

namespace {

// Holds an OpenSSL key and its raw public half. The key is freed when the pair goes out of scope.
struct KeyPair
{
    QByteArray publicKey;
    EVP_PKEY *key = nullptr;
    ~KeyPair() { EVP_PKEY_free(key); }
};

// Generates an Ed25519 key and copies out its 32-byte raw public key.
void generate(KeyPair &pair)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &pair.key);
    EVP_PKEY_CTX_free(ctx);
    size_t len = 32;
    pair.publicKey.resize(32);
    EVP_PKEY_get_raw_public_key(pair.key, reinterpret_cast<unsigned char *>(pair.publicKey.data()), &len);
}

// Ed25519 signs in one shot, so no digest is named (nullptr) and EVP_DigestSign takes the whole
// buffer. The signature is always 64 bytes.
QByteArray sign(EVP_PKEY *key, const QByteArray &data)
{
    QByteArray sig(64, '\0');
    size_t len = 64;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &len,
                   reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    EVP_MD_CTX_free(ctx);
    return sig;
}

// Returns false on an open failure or a short write.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(VersionCheck, OnlyASignedInstallerIsAccepted)
{
    KeyPair pair;
    KeyPair other;
    generate(pair);
    generate(other);
    QTemporaryDir dir;
    const QString path = dir.path() + "/kelo.run";
    const QByteArray payload(20000, 'k');
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(payload);
    f.close();
    const QByteArray sig = sign(pair.key, payload);
    const std::string key = pair.publicKey.toBase64().toStdString();

    EXPECT_TRUE(verifyInstaller(path, sig, key));
    // The signature is accepted both as raw bytes and as base64 text with a trailing newline.
    EXPECT_TRUE(verifyInstaller(path, sig.toBase64() + "\n", key));
    EXPECT_FALSE(verifyInstaller(path, sig, other.publicKey.toBase64().toStdString()));
    EXPECT_FALSE(verifyInstaller(path, sig, ""));
    EXPECT_FALSE(verifyInstaller(path, QByteArray(), key));
    EXPECT_FALSE(verifyInstaller(dir.path() + "/missing.run", sig, key));

    QByteArray tampered = payload;
    // Changing one byte of the 20000-byte payload must break verification.
    tampered[100] = 'x';
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(tampered);
    f.close();
    EXPECT_FALSE(verifyInstaller(path, sig, key));
}

// An installation without the signature plugin can check no signature: no installer is accepted.
TEST(VersionCheck, WithoutTheSignaturePluginNoInstallerIsAccepted)
{
    KeyPair pair;
    generate(pair);
    QTemporaryDir dir;
    const QString path = dir.path() + "/kelo.run";
    const QByteArray payload(1000, 'k');
    ASSERT_TRUE(writeFile(path, payload));
    const QByteArray sig = sign(pair.key, payload);
    // The "threadsafe" style re-runs the test binary for the child. The child therefore looks for
    // the plugin only after setenv, not with a lookup cached by an earlier test. Exit code 0 means
    // the installer was rejected.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own: the plugin is looked for once
    EXPECT_EXIT(
        {
            setenv("KELO_PLUGIN_DIR", "/nonexistent", 1);
            std::exit(verifyInstaller(path, sig, pair.publicKey.toBase64().toStdString()) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
