#pragma once

#include <QByteArray>
#include <QtPlugin>

namespace kelo::update {

// The check of an installer's signature needs libcrypto, which the first window does not: it is the
// "kelo_signature" plugin (signature/SignaturePlugin.cpp, the one module of the client that links libcrypto),
// loaded when a downloaded installer is first checked. Its root object implements this.
class SignaturePlugin
{
public:
    virtual ~SignaturePlugin() = default;
    // Whether `signature` (64 bytes) is the Ed25519 signature of `data` by the holder of `publicKey` (32
    // bytes).
    virtual bool verifyEd25519(const QByteArray &publicKey, const QByteArray &signature, const uchar *data,
                               size_t size) const = 0;
};

} // namespace kelo::update

#define KeloSignaturePlugin_iid "cn.qinghe.kelo.SignaturePlugin/1"
Q_DECLARE_INTERFACE(kelo::update::SignaturePlugin, KeloSignaturePlugin_iid)
