/*
 * Window-free pieces of the update: version parsing and comparing, splitting the version file, the
 * installer address check and file name, and the signature check. verifyInstaller rejects bad key,
 * signature or file sizes before it loads the "kelo_signature" plugin, then maps the whole
 * installer into memory for it.
 */
#include "app/VersionCheck.h"

#include "app/Signature.h"
#include "platform/base/Plugins.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <array>

namespace kelo::update {

namespace {

std::optional<std::array<unsigned long long, 4>> parseVersion(const std::string &text)
{
    std::array<unsigned long long, 4> parts {};
    size_t part = 0;
    size_t digits = 0;
    for (char c : text) {
        if (c == '.') {
            if (digits == 0 || ++part >= parts.size())
                return std::nullopt;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            // At most 18 digits keeps a part below 10^18, well inside unsigned long long.
            if (++digits > 18)
                return std::nullopt;
            parts[part] = parts[part] * 10 + static_cast<unsigned long long>(c - '0');
        } else {
            return std::nullopt;
        }
    }
    if (part != parts.size() - 1 || digits == 0)
        return std::nullopt;
    return parts;
}

bool isTrimmed(unsigned char c)
{
    return c == ' ' || c < 30;
}

QByteArray decodeSignature(const QByteArray &signature)
{
    // Exactly 64 bytes are taken as raw; anything else is trimmed and base64-decoded, and a
    // decoding error gives an empty array that the size check then refuses.
    if (signature.size() == 64)
        return signature;
    const auto decoded
        = QByteArray::fromBase64Encoding(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

VersionOrder compareVersions(const std::string &local, const std::string &server)
{
    const auto a = parseVersion(local);
    const auto b = parseVersion(server);
    if (!a || !b)
        return VersionOrder::Malformed;
    // std::array compares element by element, so the versions compare part by part as numbers.
    if (*a < *b)
        return VersionOrder::LocalOlder;
    if (*a > *b)
        return VersionOrder::LocalNewer;
    return VersionOrder::Equal;
}

std::optional<VersionFile> parseVersionFile(const std::string &body)
{
    const size_t hash = body.find('#');
    if (body.empty() || hash == std::string::npos)
        return std::nullopt;
    std::string url = body.substr(hash + 1);
    size_t begin = 0;
    while (begin < url.size() && isTrimmed(static_cast<unsigned char>(url[begin])))
        ++begin;
    size_t end = url.size();
    while (end > begin && isTrimmed(static_cast<unsigned char>(url[end - 1])))
        --end;
    return VersionFile {body.substr(0, hash), url.substr(begin, end - begin)};
}

bool isAllowedInstallerUrl(const std::string &url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // The scheme test ignores case; a valid address without a host, such as "http:" alone, is
    // refused.
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

QString installerFileName(const std::string &url)
{
    const QString name = QFileInfo(QUrl(QString::fromStdString(url)).path()).fileName();
    if (name.isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("keloApp");
    return name;
}

bool verifyInstaller(const QString &path, const QByteArray &signature, const std::string &publicKeyBase64)
{
    const auto decodedKey = QByteArray::fromBase64Encoding(QByteArray::fromStdString(publicKeyBase64),
                                                           QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray key = decodedKey ? *decodedKey : QByteArray();
    const QByteArray sig = decodeSignature(signature);
    if (key.size() != 32 || sig.size() != 64)
        return false;
    QFile file(path);
    // An empty installer is refused.
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return false;
    const auto *check = plugin<SignaturePlugin>(QStringLiteral("kelo_signature"));
    if (!check)
        return false; // the loader said why
    // The whole file is mapped once and unmapped after the check; the QFile closes when it leaves
    // scope.
    const uchar *data = file.map(0, file.size());
    if (!data)
        return false;
    const bool ok = check->verifyEd25519(key, sig, data, size_t(file.size()));
    file.unmap(const_cast<uchar *>(data));
    return ok;
}

} // namespace kelo::update
