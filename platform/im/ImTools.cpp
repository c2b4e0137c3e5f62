/*
 * Small helpers for the IM layer: MD5 digests of text and files, random ids, data folders created
 * on demand, and received-file names built from a digest instead of the wire name.
 */
#include "platform/im/ImTools.h"

#include "platform/base/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cctype>

namespace kelo::im::tools {

namespace {

std::string ensured(const QString &dir)
{
    // An empty path or a folder mkpath cannot create yields an empty string, so callers test for
    // empty rather than for a missing folder.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return {};
    return dir.toStdString();
}

std::string safeExtension(const std::string &wireName)
{
    const size_t dot = wireName.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    const std::string ext = wireName.substr(dot + 1);
    // Example: "../../evil" has its last dot at index 4, giving "/evil", rejected for the slash;
    // "report.PDF" gives ".PDF"; "file." gives nothing.
    const bool safe = !ext.empty() && ext.size() <= 8
        && std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    return safe ? wireName.substr(dot) : std::string();
}

} // namespace

std::string md5(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

std::string fileMd5(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex().toStdString();
}

std::string uuid() { return QUuid::createUuid().toString(QUuid::Id128).toStdString(); }

std::string userAppDataDir(const std::string &account)
{
    if (account.empty())
        return ensured(Paths::imDataRoot());
    return ensured(Paths::userDataDir(QString::fromStdString(account)));
}

std::string localAppDataDir() { return ensured(Paths::stateDir()); }

std::string generatedFileName(const std::string &clientMsgId, const std::string &wireName)
{
    // "report.pdf" with id "abc" becomes the 32 hex digits of md5("abc") followed by ".pdf".
    return md5(clientMsgId) + safeExtension(wireName);
}

} // namespace kelo::im::tools
