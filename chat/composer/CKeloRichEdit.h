#pragma once

#include "chat/model/Outgoing.h"

#include <QImage>
#include <QTextEdit>

#include <functional>
#include <vector>

class QMenu;

namespace kelo::chat {

class CAtListWnd;

// The composer's input box: text with emoticons shown inline as pictures (each keeps its tag, which is what
// goes on the wire), at most 500 characters (a picture counts as one). Enter asks to send, Ctrl+Enter breaks
// the line. Pasted or dropped text goes in as plain text; a pasted picture and dropped files are handed on.
// In a team chat, typing "@" opens the @-picker over the managers the owner provides; an inserted mention is
// kept in the mention map until the text is sent.
class CKeloRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr int kMaxChars = 500;
    static constexpr int kEmoticonSize = 24;

    explicit CKeloRichEdit(QWidget *parent = nullptr);

    // The chat font of the client's default font settings (face, chat size in points, text colour, no bold,
    // italic, underline or strike-out): the box starts with it, and every typed or inserted text gets it.
    static QTextCharFormat chatCharFormat();

    // Team chats offer mentions; the candidates are asked for each time the picker opens.
    void setMentionSource(std::function<std::vector<MentionCandidate>()> source);
    CAtListWnd *picker() const { return m_picker; }

    // The text as it goes on the wire: emoticons as their tags, lines ended by "\r\n".
    QString wireText() const;
    int length() const; // characters, a picture counts as one
    int room() const { return m_maxChars - length(); }
    // The limit is kMaxChars in the product; a benchmark raises it to measure long texts.
    void setMaxChars(int most) { m_maxChars = most; }

    // At the caret, as far as the limit leaves room.
    void insertEmoticon(const QString &tag);
    void insertTextAtCaret(const QString &text);
    // Replaces the "@filter" before the caret (from the picker) or inserts at the caret (from a name's menu).
    void insertMention(const MentionCandidate &who, bool fromPicker);
    const MentionMap &mentions() const { return m_mentions; }
    // Empties the box and the mention map.
    void clearAll();

    // The context menu's entries ("复制", "粘贴", "剪切"), owned by the caller.
    QMenu *createMenu(QWidget *parent);

signals:
    void sendRequested();
    void pictureReady(const QImage &picture);
    void filesDropped(const QStringList &paths);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    bool pickerKey(QKeyEvent *event);
    void updatePicker(bool justTyped);
    int atBeforeCaret() const; // position of the last "@" in the caret's line before it, or -1
    QString emoticonResource(const QString &tag);

    std::function<std::vector<MentionCandidate>()> m_mentionSource;
    std::vector<MentionCandidate> m_candidates;
    CAtListWnd *m_picker = nullptr;
    MentionMap m_mentions;
    int m_maxChars = kMaxChars;
};

} // namespace kelo::chat
