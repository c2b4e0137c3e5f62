#pragma once

#include <QMap>
#include <QString>

#include <string>

namespace kelo {

// The deployment settings: every host the client talks to, the shared signing key, the database pass phrase,
// the update-signature key, the IM broker, the players and the help and home pages. Read from
// "kelo-deploy.ini" (sections and keys as in `keys()`); a key the file lacks keeps its built-in default.
// Values are never logged: the key and pass phrase are secrets.
class DeploySettings
{
public:
    DeploySettings();                                   // built-in defaults only
    static DeploySettings fromFile(const QString &path); // defaults overridden by the file's values
    // Why the file cannot serve as a deployment file (a folder, unreadable, empty, not UTF-8 text, not in the
    // settings format, or naming none of `keys()`), as a sentence naming the file; empty when it can.
    static QString problemWith(const QString &path);

    // The settings the process runs with; set once at start-up (and by tests).
    static DeploySettings current();
    static void setCurrent(const DeploySettings &settings);

    QString value(const QString &key) const;  // "section/key"
    void setValue(const QString &key, const QString &value);
    static QStringList keys();

    std::string clientApiBase() const { return utf8("hosts/clientApi"); }
    std::string signOnBase() const { return utf8("hosts/signOn"); }
    std::string registerPage() const { return utf8("hosts/registerPage"); }
    std::string passwordPage() const { return utf8("hosts/passwordPage"); }
    std::string replayDomain() const { return utf8("hosts/replayDomain"); }
    std::string homePage() const { return utf8("hosts/home"); }
    std::string helpPage() const { return utf8("hosts/help"); }
    std::string signingKey() const { return utf8("security/signingKey"); }
    std::string dbPassphrase() const { return utf8("security/dbPassphrase"); }
    std::string updatePublicKey() const { return utf8("security/updatePublicKey"); }
    std::string brokerHost() const { return utf8("im/brokerHost"); }
    int brokerPort() const { return value(QStringLiteral("im/brokerPort")).toInt(); }
    QString grPlayer() const { return value(QStringLiteral("players/gr")); }
    QString ccrPlayer() const { return value(QStringLiteral("players/ccr")); }

private:
    std::string utf8(const char *key) const { return value(QString::fromLatin1(key)).toStdString(); }
    QMap<QString, QString> m_values;
};

} // namespace kelo
