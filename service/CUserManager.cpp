/*
 * Keeps the signed-in user's process-wide state behind one mutex and builds usage-tracking posts
 * from it. Each getter and setter holds the lock only while copying a value in or out, so callers
 * get a snapshot, never a reference into shared state. Each tracking method copies the user
 * record, does nothing when its tracking domain path is empty, and then either signs the
 * parameters with the deployment's key or posts a prepared URL unsigned. TjPost is where every
 * tracking post is sent.
 */
#include "service/CUserManager.h"

#include "platform/base/DeploySettings.h"
#include "platform/base/Paths.h"
#include "service/ServiceRequest.h"

namespace kelo {

CUserManager &CUserManager::instance()
{
    // A function-local static, built on first use; the language guards its construction against
    // concurrent first calls.
    static CUserManager manager;
    return manager;
}

UserModel CUserManager::user() const
{
    std::lock_guard lock(m_mutex);
    return m_user;
}

void CUserManager::setUser(const UserModel &user)
{
    std::lock_guard lock(m_mutex);
    m_user = user;
}

std::string CUserManager::imAccount() const
{
    std::lock_guard lock(m_mutex);
    return m_imAccount;
}

void CUserManager::setImAccount(const std::string &account)
{
    std::lock_guard lock(m_mutex);
    m_imAccount = account;
}

QString CUserManager::userDataDir() const
{
    // imAccount() takes and releases the lock before the path is built, so no lock is held while
    // Paths runs.
    return Paths::userDataDir(QString::fromStdString(imAccount()));
}

int CUserManager::currentSubject() const
{
    std::lock_guard lock(m_mutex);
    return m_currentSubject;
}

void CUserManager::setCurrentSubject(int subject)
{
    std::lock_guard lock(m_mutex);
    m_currentSubject = subject;
}

void CUserManager::pickSubject(int subject)
{
    // For example, a pick of 3 replaces the subject, while 0 or -1 leaves the earlier value.
    if (subject >= 1)
        setCurrentSubject(subject);
}

QString CUserManager::defaultImageName(DefaultImage slot)
{
    switch (slot) {
    case DefaultImage::Avatar:
        return QStringLiteral("Default_header.png");
    case DefaultImage::Avatar72:
        return QStringLiteral("Default_header_72x72.png");
    case DefaultImage::TeamAvatar:
        return QStringLiteral("Default_team_header.png");
    case DefaultImage::MessagePicture:
        return QStringLiteral("Default_msg_img.png");
    }
    // Reached only for a value outside the four enumerators, and gives empty text.
    return {};
}

QString CUserManager::name(NameMap map, const std::string &key)
{
    std::lock_guard lock(m_mutex);
    // m_names holds one map for each NameMap enumerator, indexed by its integer value; operator[]
    // inserts, which is why this method is not const.
    return m_names[int(map)][key];
}

void CUserManager::setName(NameMap map, const std::string &key, const QString &value)
{
    std::lock_guard lock(m_mutex);
    m_names[int(map)][key] = value;
}

QString CUserManager::localVersion()
{
    return QStringLiteral(KELO_LOCAL_VERSION);
}

std::string CUserManager::signFormBody(const std::string &params) const
{
    // The key is looked up on every call rather than kept in this object.
    return kelo::signFormBody(params, DeploySettings::current().signingKey());
}

std::string CUserManager::computeSignature(const std::string &params) const
{
    return kelo::computeSignature(params, DeploySettings::current().signingKey());
}

void CUserManager::postSignedTrackingUrl(const std::string &params, const std::string &trackingUrl)
{
    // No post when signedTrackingUrl gives nothing.
    if (const auto url = signedTrackingUrl(trackingUrl, params, DeploySettings::current().signingKey()))
        TjPost(*url);
}

void CUserManager::TjPost(const std::string &url)
{
    service::send(service::trackingPost(url)); // logs "url:[" url "]" under this method's name
}

void CUserManager::trackSignIn()
{
    const UserModel u = user();
    if (!u.tongjiDomainPath.empty())
        postSignedTrackingUrl(signInTrackingParams(u.userId), u.tongjiDomainPath + "/trackLogin/add");
}

void CUserManager::trackDownload(DownloadKind kind, const std::string &classId, const std::string &courseId)
{
    const UserModel u = user();
    if (!u.tongjiDomainPath.empty())
        postSignedTrackingUrl(downloadTrackingParams(u.userId, classId, courseId),
                              u.tongjiDomainPath + downloadTrackingPath(kind));
}

void CUserManager::trackDownloadShort(DownloadKind kind, const std::string &classId, const std::string &name,
                                      const std::string &courseId)
{
    const UserModel u = user();
    // Unlike trackDownload, this URL is built whole by shortDownloadTrackingUrl and posted without
    // signing.
    if (!u.tongjiDomainPath.empty())
        TjPost(shortDownloadTrackingUrl(u.tongjiDomainPath, kind, u.userId, classId, name, courseId));
}

} // namespace kelo
