/*
 * Keeps the chat's names, type texts and avatar files in the user manager's name maps, and fills
 * in what is missing from IM name cards. want asks both the local and the online card lookup, once
 * per account. Every answer, and cards that arrive from elsewhere, go through takeCards, which
 * stores the name and type and starts an avatar download when no avatar file is known. Download
 * results are posted back to this object, deduplicated by target file, and announced with changed.
 */
#include "chat/ChatNames.h"

#include "chat/model/ChatText.h"

#include "platform/base/UiThread.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImTools.h"
#include "service/CUserManager.h"
#include "service/Formats.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace kelo::chat {

using Map = CUserManager::NameMap;

ChatNames &ChatNames::instance()
{
    static ChatNames *names = new ChatNames; // lives with the process; views connect to it
    return *names;
}

QString ChatNames::displayName(const std::string &account)
{
    const QString name = CUserManager::instance().name(Map::DisplayName, account);
    return name.isEmpty() ? QString::fromStdString(account) : name;
}

QString ChatNames::typeText(const std::string &account)
{
    return CUserManager::instance().name(Map::TypeText, account);
}

QString ChatNames::avatarFile(const std::string &account)
{
    const QString file = CUserManager::instance().name(Map::AvatarFile, account);
    // A missing or zero-byte file counts as no avatar, so callers fall back to the default picture
    // and a later card can fetch it again.
    return !file.isEmpty() && QFileInfo(file).size() > 0 ? file : QString();
}

void ChatNames::want(const std::string &account)
{
    if (account.empty() || m_asked.count(account))
        return;
    // An account that already has both a name and a usable avatar needs no card.
    if (!CUserManager::instance().name(Map::DisplayName, account).isEmpty() && !avatarFile(account).isEmpty())
        return;
    // Marked before any answer comes, so a lookup that yields nothing is not repeated.
    m_asked.insert(account);
    const QPointer<ChatNames> self(this);
    im::ImClient &client = im::ImClient::instance();
    // Both lookups answer through takeCards, so an account can be processed twice; that only
    // rewrites the same values, and the avatar check and m_downloading keep a second download from
    // starting.
    client.getNameCards({account}, [self, account](const std::vector<im::NameCard> &cards) {
        postTo(self, [self, cards] { self->takeCards(cards); });
    });
    client.getNameCardsOnline({account}, [self](const std::vector<im::NameCard> &cards) {
        postTo(self, [self, cards] { self->takeCards(cards); });
    });
}

void ChatNames::takeCards(const std::vector<im::NameCard> &cards)
{
    CUserManager &users = CUserManager::instance();
    bool any = false;
    for (const im::NameCard &card : cards) {
        const CardName name = splitCardName(card.name);
        if (!name.display.isEmpty()) {
            users.setName(Map::DisplayName, card.account, name.display);
            any = true;
        }
        if (!name.type.isEmpty())
            users.setName(Map::TypeText, card.account, name.type);
        if (!card.icon.empty() && avatarFile(card.account).isEmpty())
            fetchAvatar(card.account, card.icon);
    }
    // Only a new display name is announced here; a type text alone raises no changed. Avatars
    // announce themselves in fetchAvatar once their file is ready.
    if (any)
        emit changed();
}

// Saved as "res/" + md5(address) in the IM data folder; the layer writes a ".part" file and renames it only
// when the download is complete, so a failed one leaves the default picture.
void ChatNames::fetchAvatar(const std::string &account, const std::string &url)
{
    const QString dir = CUserManager::instance().userDataDir();
    if (dir.isEmpty())
        return;
    const QString path = dir + QStringLiteral("res/") + QString::fromStdString(im::tools::md5(url));
    // Files are named by the address's md5, so an address fetched before, for any account, is
    // reused without downloading.
    if (QFileInfo(path).size() > 0) {
        CUserManager::instance().setName(Map::AvatarFile, account, path);
        emit changed();
        return;
    }
    if (!m_downloading.insert(path).second)
        return; // one download per file
    const QPointer<ChatNames> self(this);
    im::ImClient::instance().download(url, path.toStdString(), [self, account, path](int code, const std::string &) {
        postTo(self, [self, account, path, code] {
            // Cleared on every outcome, so a failed download can be tried again by a later card.
            self->m_downloading.erase(path);
            if (code != im::kResSuccess || !isPicture(path)) {
                QFile::remove(path); // only pictures stay in the cache
                return;
            }
            CUserManager::instance().setName(Map::AvatarFile, account, path);
            emit self->changed();
        });
    });
}

} // namespace kelo::chat
