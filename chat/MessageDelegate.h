#pragma once

#include "chat/model/MessageListModel.h"

#include <QHash>
#include <QSharedPointer>
#include <QStyledItemDelegate>

class QTextDocument;

namespace kelo::chat {

// Paints every entry of a message list: the "more" line, time labels, notification lines and the bubbles of
// each message kind (text with emoticons and links, picture, voice, file, sticker, unknown), with avatars,
// sender names and the send state of own messages. Clicks on links, pictures, file actions, the failed mark
// and the "more" line come out as signals. Texts are laid out once per message and width.
class MessageDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class FileAction { Download, Open, OpenFolder, StopUpload };

    MessageDelegate(std::string myAccount, bool team, QObject *parent = nullptr);

    // The message type a bubble is drawn as: a custom message is a sticker only when the sticker belongs to a
    // local set; any other one a peer sends is shown as its text.
    static int shownType(const im::ImMessage &msg);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Forgets laid-out texts (the font or a message changed).
    void forget(const std::string &clientMsgId);

    // A file's local copy, when there is one (the owner knows the message-extension store).
    std::function<QString(const im::ImMessage &)> localFileOf;

signals:
    void moreClicked();
    void linkClicked(const QString &address);
    void pictureClicked(const QString &file);
    void fileClicked(const im::ImMessage &msg, kelo::chat::MessageDelegate::FileAction action);
    void resendClicked(const im::ImMessage &msg);
    // The right button released on a sender's name.
    void senderMenuRequested(const std::string &account, const QPoint &global);
    void voiceClicked(const im::ImMessage &msg);

private:
    struct Geometry
    {
        QRect avatar;
        QRect name;
        QRect bubble;
        QRect content;
        QRect state;
        QRect action1; // file: download or open
        QRect action2; // file: open folder
    };
    Geometry geometryOf(const MessageListModel::Entry &e, const QRect &row) const;
    QSize contentSize(const MessageListModel::Entry &e, int maxWidth) const;
    QTextDocument *textOf(const im::ImMessage &msg, int maxWidth) const;
    bool own(const im::ImMessage &msg) const { return msg.sender == m_me; }
    bool titled(const im::ImMessage &msg) const { return m_team && !own(msg); }
    QString notificationText(const im::ImMessage &msg) const;

    void paintMessage(QPainter *p, const QRect &row, const MessageListModel::Entry &e) const;
    void paintContent(QPainter *p, const Geometry &g, const MessageListModel::Entry &e) const;
    void paintCentred(QPainter *p, const QRect &row, const QString &text, const QColor &color, bool pill) const;

    std::string m_me;
    bool m_team = false;
    mutable QHash<QString, QSharedPointer<QTextDocument>> m_texts; // by client message id
    mutable int m_textWidth = 0;
};

} // namespace kelo::chat
