/*
 * Keeps the saved login accounts in an INI file, one "User_<n>" section per account below
 * Main/MaxUser (default 30), with Main/CurrentUser naming the last saved section. The password,
 * ticket and token go to the ISecretStore as compact JSON under "kelo.ini/<section>", and their
 * INI keys are always written blank. Each method opens its own QSettings on the file, so it sees
 * what earlier calls synced. save picks a slot, writes the section, then stores or removes the
 * secret and emits changed. readSecrets fills those secrets in later through a callback.
 */
#include "login/SavedAccounts.h"

#include "login/SecretStore.h"
#include "platform/base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>

namespace kelo {

namespace {

const QString kMain = QStringLiteral("Main");
const QString kSecretPrefix = QStringLiteral("kelo.ini/");

QString slotName(int index)
{
    return QStringLiteral("User_%1").arg(index);
}

bool flag(const QSettings &ini, const QString &key)
{
    // "1" gives true, and "0", "abc" or a missing key give false.
    return ini.value(key).toString().toInt() != 0;
}

QString text(const QSettings &ini, const QString &key)
{
    const QVariant v = ini.value(key);
    // QSettings reads an unquoted INI value containing commas as a string list; joining restores
    // the text, so "a,b" stays "a,b".
    return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
}

// The file holds account names and IM data: readable by its owner only.
void ensurePrivateFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The empty file is created first so its permissions can be narrowed before QSettings writes
    // anything into it.
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

SavedAccounts::SavedAccounts(QString iniPath, ISecretStore *secrets, QObject *parent)
    : QObject(parent)
    , m_iniPath(std::move(iniPath))
    , m_secrets(secrets)
{
}

int SavedAccounts::maxUser() const
{
    QSettings ini(m_iniPath, QSettings::IniFormat);
    const QString value = text(ini, kMain + QStringLiteral("/MaxUser"));
    bool ok = false;
    const int n = value.toInt(&ok);
    // A missing value, a non-number, zero or a negative number all fall back to 30.
    return ok && n > 0 ? n : 30;
}

QList<SavedAccount> SavedAccounts::load() const
{
    QSettings ini(m_iniPath, QSettings::IniFormat);
    const QString current = text(ini, kMain + QStringLiteral("/CurrentUser"));
    QList<SavedAccount> accounts;
    std::optional<SavedAccount> currentAccount;
    // Slots come lowest first, and each non-current one is prepended, so slots 0, 2 and 5 with
    // CurrentUser "User_2" load as User_2, User_5, User_0.
    for (const int i : namedSlots(ini)) {
        ini.beginGroup(slotName(i));
        SavedAccount a;
        a.section = slotName(i);
        a.userName = text(ini, QStringLiteral("userName"));
        a.appKey = text(ini, QStringLiteral("appkey"));
        a.account = text(ini, QStringLiteral("account"));
        a.rememberPwd = flag(ini, QStringLiteral("isRememberPwd"));
        a.autoLogin = flag(ini, QStringLiteral("isAutoLogin"));
        ini.endGroup();
        if (a.section == current)
            currentAccount = a;
        else
            accounts.prepend(a);
    }
    if (currentAccount)
        accounts.prepend(*currentAccount);
    return accounts;
}

void SavedAccounts::readSecrets(const SavedAccount &account, QObject *context,
                                std::function<void(const SavedAccount &)> done) const
{
    // Here done runs at once, while a store read answers later, so callers must accept both.
    if (!m_secrets || !account.rememberPwd || account.section.isEmpty()) {
        done(account);
        return;
    }
    m_secrets->read(kSecretPrefix + account.section, context, [account, done](const SecretReply &reply) {
        SavedAccount filled = account;
        if (reply.ok()) {
            // A body that is not a JSON object yields empty strings.
            const QJsonObject o = QJsonDocument::fromJson(reply.value.toUtf8()).object();
            filled.password = o.value(QStringLiteral("userPwd")).toString();
            filled.ticket = o.value(QStringLiteral("userTicket")).toString();
            filled.token = o.value(QStringLiteral("token")).toString();
        } else {
            // After a failed read, done still gets the account, without its secrets.
            KLOG_WARN << "the saved password of section:[" << account.section << "] cannot be read: ["
                      << reply.why() << "]";
        }
        done(filled);
    });
}

// The slots below MaxUser whose section names a user, lowest first. Only the sections the file holds are
// visited, so a huge MaxUser in the file costs nothing.
std::vector<int> SavedAccounts::namedSlots(const QSettings &ini) const
{
    const int count = maxUser();
    std::vector<int> named;
    for (const QString &group : ini.childGroups()) {
        bool ok = false;
        // The name must round-trip through slotName, so "User_05" or "User_+1" is skipped, and so
        // is a section with an empty userName.
        const int index = group.startsWith(QLatin1String("User_")) ? group.mid(5).toInt(&ok) : -1;
        if (ok && index >= 0 && index < count && group == slotName(index)
            && !text(ini, group + QStringLiteral("/userName")).isEmpty())
            named.push_back(index);
    }
    std::sort(named.begin(), named.end());
    return named;
}

QString SavedAccounts::slotFor(const QString &userName) const
{
    QSettings ini(m_iniPath, QSettings::IniFormat);
    const std::vector<int> named = namedSlots(ini);
    for (const int i : named) {
        if (text(ini, slotName(i) + QStringLiteral("/userName")) == userName)
            return slotName(i);
    }
    // For example, named slots {0, 1, 3} give 2. With all 30 of 30 slots in use, firstFree is 30
    // and slot 0 is overwritten.
    int firstFree = 0; // the lowest slot without a user
    for (const int i : named) {
        if (i != firstFree)
            break;
        ++firstFree;
    }
    return firstFree < maxUser() ? slotName(firstFree) : slotName(0);
}

void SavedAccounts::save(const SavedAccount &account)
{
    // An empty name is never stored.
    if (account.userName.isEmpty())
        return;
    // Runs before slotFor, which opens the file itself.
    ensurePrivateFile(m_iniPath);
    const QString section = slotFor(account.userName);
    QSettings ini(m_iniPath, QSettings::IniFormat);
    // Marking this section current puts it first in the next load.
    ini.setValue(kMain + QStringLiteral("/CurrentUser"), section);
    ini.beginGroup(section);
    ini.setValue(QStringLiteral("userName"), account.userName);
    const bool keep = account.rememberPwd;
    // the secret keys stay in the file, always empty
    ini.setValue(QStringLiteral("userPwd"), QString());
    ini.setValue(QStringLiteral("userTicket"), QString());
    ini.setValue(QStringLiteral("token"), QString());
    // Without remember, the app key and the account are blanked as well.
    ini.setValue(QStringLiteral("appkey"), keep ? account.appKey : QString());
    ini.setValue(QStringLiteral("account"), keep ? account.account : QString());
    ini.setValue(QStringLiteral("isRememberPwd"), keep ? QStringLiteral("1") : QStringLiteral("0"));
    ini.setValue(QStringLiteral("isAutoLogin"), account.autoLogin ? QStringLiteral("1") : QStringLiteral("0"));
    ini.endGroup();
    ini.sync();
    // This runs after the INI is synced. An account that is not kept has its secret entry removed.
    saveSecrets(section, keep ? std::optional(account) : std::nullopt);
    emit changed();
}

void SavedAccounts::saveSecrets(const QString &section, const std::optional<SavedAccount> &account)
{
    if (!m_secrets)
        return;
    const QString key = kSecretPrefix + section;
    if (!account) {
        // Removal is fire-and-forget: no context and no callback.
        m_secrets->remove(key, nullptr, {});
        return;
    }
    const QJsonObject secrets {{QStringLiteral("userPwd"), account->password},
                               {QStringLiteral("userTicket"), account->ticket},
                               {QStringLiteral("token"), account->token}};
    // A failed write is only logged; the INI has already been saved with isRememberPwd set to 1.
    m_secrets->write(key, QString::fromUtf8(QJsonDocument(secrets).toJson(QJsonDocument::Compact)), nullptr,
                     [section](const SecretReply &reply) {
                         if (reply.ok())
                             return;
                         KLOG_WARN << "the password of section:[" << section
                                   << "] is not remembered: the secret store did not take it ["
                                   << reply.why() << "]";
                     });
}

void SavedAccounts::remove(const QString &userName)
{
    QSettings ini(m_iniPath, QSettings::IniFormat);
    const int count = maxUser();
    // Every slot below MaxUser is checked, but only the first section whose userName matches is
    // removed, along with its secret.
    for (int i = 0; i < count; ++i) {
        if (text(ini, slotName(i) + QStringLiteral("/userName")) == userName) {
            ini.remove(slotName(i));
            ini.sync();
            if (m_secrets)
                m_secrets->remove(kSecretPrefix + slotName(i), nullptr, {});
            emit changed();
            return;
        }
    }
}

void SavedAccounts::setRelogin()
{
    ensurePrivateFile(m_iniPath);
    QSettings ini(m_iniPath, QSettings::IniFormat);
    // The value is written to the file when ini is destroyed.
    ini.setValue(kMain + QStringLiteral("/isRelogin"), QStringLiteral("1"));
}

bool SavedAccounts::takeRelogin()
{
    QSettings ini(m_iniPath, QSettings::IniFormat);
    // A missing key reads as 0. The flag is cleared once taken, so a second call returns false.
    if (text(ini, kMain + QStringLiteral("/isRelogin")).toInt() == 0)
        return false;
    ini.setValue(kMain + QStringLiteral("/isRelogin"), QStringLiteral("0"));
    return true;
}

} // namespace kelo
