#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QSettings;

namespace kelo {

class ISecretStore;

// One remembered account of "kelo.ini".
struct SavedAccount
{
    QString section;   // "User_3"
    QString userName;
    QString password;
    QString ticket;
    QString appKey;
    QString account;
    QString token;
    bool rememberPwd = false;
    bool autoLogin = false;
};

// The saved accounts of the login window in "kelo.ini" (section "Main" and one "User_%d" section per slot).
// The password, the ticket and the IM token never sit in the file: their keys are written empty and the values
// go to the secret store under the section's name. Without a working secret store they are not kept.
// The file is read and written at once; the secret store answers when it can (its prompt may wait for the
// user), so the secrets are read and written without anyone waiting for them. Windows read and write the
// accounts only here; `changed` follows every save and removal.
class SavedAccounts : public QObject
{
    Q_OBJECT
public:
    SavedAccounts(QString iniPath, ISecretStore *secrets, QObject *parent = nullptr);

    // The current account first, then the others from the highest slot down; without their secrets.
    QList<SavedAccount> load() const;
    // `account` with its password, ticket and token from the secret store, handed to `done` on the UI thread
    // (unless `context` is gone by then). An account that remembers no password, or whose secrets cannot be
    // read, comes back without them; when there is nothing to read, `done` runs before this returns.
    void readSecrets(const SavedAccount &account, QObject *context,
                     std::function<void(const SavedAccount &)> done) const;
    // Stores an account after a successful sign-in (the section of `account` is ignored). The secrets follow
    // when the store answers; when it cannot take them (no store, prompt cancelled) the account stays saved
    // without them and the log says why.
    void save(const SavedAccount &account);
    void remove(const QString &userName);

    // "isRelogin": set before a restart for another account; taking it suppresses one automatic sign-in.
    void setRelogin();
    bool takeRelogin();

signals:
    void changed();

private:
    int maxUser() const;
    std::vector<int> namedSlots(const QSettings &ini) const;
    QString slotFor(const QString &userName) const;
    void saveSecrets(const QString &section, const std::optional<SavedAccount> &account); // nullopt: forget


    QString m_iniPath;
    ISecretStore *m_secrets;
};

} // namespace kelo
