#pragma once

#include <QObject>
#include <QString>

#include <set>
#include <string>
#include <vector>

namespace kelo::im {
struct NameCard;
}

namespace kelo::chat {

// Names, types and avatars of the people in the chat, from the session's name directory; what it lacks is
// fetched from the name cards (the local cache, then the service) once per account, and avatars are
// downloaded into the IM data folder's "res/". `changed` tells the views to repaint. UI thread only.
class ChatNames : public QObject
{
    Q_OBJECT
public:
    static ChatNames &instance();

    QString displayName(const std::string &account);   // the account itself until known
    QString typeText(const std::string &account);      // empty until known
    QString avatarFile(const std::string &account);    // an existing file, or empty
    // Fetches the card when the name or avatar is missing (once per account until a card changes).
    void want(const std::string &account);
    // Cards that arrived elsewhere (the name-card change event, the team list's queries).
    void takeCards(const std::vector<im::NameCard> &cards);

signals:
    void changed();

private:
    ChatNames() = default;
    void fetchAvatar(const std::string &account, const std::string &url);

    std::set<std::string> m_asked;
    std::set<QString> m_downloading; // files being fetched
};

} // namespace kelo::chat
