#pragma once

#include "chat/model/Outgoing.h"
#include "platform/im/ImTypes.h"

#include <QWidget>

class QLabel;
class QMenu;
class QHBoxLayout;
class QPushButton;

namespace kelo::chat {

class CFaceWnd;
class CKeloRichEdit;

// The lower half of the chat control: the tool row ("表情", "图片", "截图", "文件" — hidden in team chats — and
// "消息记录"), the input box and the send button. It checks and builds what the user sends (text, pictures,
// files, stickers) and hands each message on; the chat control adds the common fields and sends it.
class ChatComposer : public QWidget
{
    Q_OBJECT
public:
    ChatComposer(bool team, QWidget *parent = nullptr);

    CKeloRichEdit *input() const { return m_input; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *historyButton() const { return m_history; }
    CFaceWnd *faceWindow(); // created on first use
    // The team's managers (IM accounts): whom the @-picker offers, by their display names.
    void setManagers(std::vector<std::string> accounts);
    void setMuted(bool muted);
    // The voice mode: its option first in the tool row, its panel between the tool row and the text box.
    void addVoice(QWidget *option, QWidget *panel);
    // The menu of a sender's name ("AT他/她"), in team chats for managers other than me; nullptr otherwise.
    QMenu *senderMenu(const std::string &account, QWidget *parent);

    // Each returns false when the rules refused it (after telling the user).
    bool sendText();
    bool sendPicture(const QString &path);
    // A picture from the clipboard, a drop or the capture tool: kept as a PNG in the user's picture folder.
    bool sendImage(const QImage &picture);
    bool sendFile(const QString &path);
    void sendSticker(const std::string &stickerJson);

signals:
    // `deliver` false: shown as sent but kept in the client (a sensitive word). `mentions` for texts.
    void outgoing(const kelo::im::ImMessage &msg, bool deliver, const kelo::chat::MentionMap &mentions);
    // The "截图" button was pressed: the screen capture tool takes over and hands its picture to sendImage.
    void captureRequested();

private:
    QWidget *buildTools();
    void capture();
    void pickPicture();
    void pickFile();
    void sendDropped(const QStringList &paths);
    void tell(const QString &text);
    std::vector<MentionCandidate> candidates() const;

    bool m_team = false;
    QHBoxLayout *m_toolRow = nullptr;
    CKeloRichEdit *m_input = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_history = nullptr;
    QPushButton *m_face = nullptr;
    QLabel *m_mutedLabel = nullptr;
    CFaceWnd *m_faceWnd = nullptr;
    std::vector<std::string> m_managers;
};

} // namespace kelo::chat
