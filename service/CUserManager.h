#pragma once

#include "service/Signing.h"
#include "service/UserModel.h"

#include <QString>

#include <map>
#include <mutex>
#include <string>

namespace kelo {

// The signed-in user's session, shared by the whole process: the user record (read and replaced as a whole,
// under one lock, from any thread), the IM account, the current subject number, the default image names,
// the name directory, the local version, and the signing and usage-tracking operations.
class CUserManager
{
public:
    enum class DefaultImage { Avatar, Avatar72, TeamAvatar, MessagePicture };
    enum class NameMap { DisplayName, TypeText, ClassTypeName, AvatarFile, TeamEntry };

    static CUserManager &instance();

    UserModel user() const;
    void setUser(const UserModel &user);

    std::string imAccount() const;
    void setImAccount(const std::string &account);
    // The IM data folder of the IM account (ends in "/"); empty for an unsafe account.
    QString userDataDir() const;

    int currentSubject() const;
    void setCurrentSubject(int subject); // the configuration reply's skuCode
    void pickSubject(int subject); // a subject picker: a pick below 1 keeps the old value

    static QString defaultImageName(DefaultImage slot);

    // A lookup of an unknown key stores an empty entry and returns empty text.
    QString name(NameMap map, const std::string &key);
    void setName(NameMap map, const std::string &key, const QString &value);

    // "major.minor.build.revision" of this build.
    static QString localVersion();

    // Signing with the deployment's key.
    std::string signFormBody(const std::string &params) const;
    std::string computeSignature(const std::string &params) const;

    // Tracking posts; their replies are not read.
    void postSignedTrackingUrl(const std::string &params, const std::string &trackingUrl);
    void TjPost(const std::string &url);
    void trackSignIn();
    void trackDownload(DownloadKind kind, const std::string &classId, const std::string &courseId);
    void trackDownloadShort(DownloadKind kind, const std::string &classId, const std::string &name,
                            const std::string &courseId);

private:
    CUserManager() = default;

    mutable std::mutex m_mutex;
    UserModel m_user;
    std::string m_imAccount;
    int m_currentSubject = 0;
    std::map<std::string, QString> m_names[5];
};

} // namespace kelo
