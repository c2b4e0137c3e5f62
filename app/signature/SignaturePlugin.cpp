// The one module of the client that links libcrypto itself: loaded when a downloaded installer is first
// checked, so that starting the client does not load it (app/Signature.h).
#include "app/Signature.h"

#include <QObject>

#include <openssl/evp.h>

#include <memory>

namespace {

class SignaturePluginImpl : public QObject, public kelo::update::SignaturePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KeloSignaturePlugin_iid)
    Q_INTERFACES(kelo::update::SignaturePlugin)

public:
    bool verifyEd25519(const QByteArray &publicKey, const QByteArray &signature, const uchar *data,
                       size_t size) const override
    {
        const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                        size_t(publicKey.size())),
            EVP_PKEY_free);
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
            && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                size_t(signature.size()), data, size)
            == 1;
    }
};

} // namespace

#include "SignaturePlugin.moc"
