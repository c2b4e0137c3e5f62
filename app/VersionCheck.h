#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace kelo {

// The pieces of the start-up version check and the update that need no window: reading the version file,
// comparing versions, and checking a downloaded installer before anything starts it.
namespace update {

enum class VersionOrder { LocalOlder, Equal, LocalNewer, Malformed };

// Four parts separated by ".", each all decimal digits, compared as numbers (so 5.0.3.10 is newer than 5.0.3.4).
VersionOrder compareVersions(const std::string &local, const std::string &server);

struct VersionFile
{
    std::string version; // the text before the first "#"
    std::string url;     // the text after it, without leading and trailing spaces and control characters
};
// The version file's body "<version>#<url>"; nothing when it is empty or has no "#".
std::optional<VersionFile> parseVersionFile(const std::string &body);

// Only http and https installers are fetched.
bool isAllowedInstallerUrl(const std::string &url);
// The installer's file name in "updatebox/": the last path segment of its address, or "keloApp" when none.
QString installerFileName(const std::string &url);

// Checks a detached Ed25519 signature (64 raw bytes, or their base64 text) of the file against the public key
// of the deployment settings (base64 of its 32 raw bytes). False on any doubt.
bool verifyInstaller(const QString &path, const QByteArray &signature, const std::string &publicKeyBase64);

// The smallest installer the client accepts; anything shorter sends the user to the web site.
constexpr qint64 kMinInstallerBytes = 10241;

} // namespace update
} // namespace kelo
