/*
 * Implements the composer's input box on top of QTextEdit. Every path that adds content, whether
 * keys, input-method commits, pastes, emoticons or mentions, checks room() against the limit and
 * applies chatCharFormat, so the document holds text in one format plus emoticon images. Emoticons
 * are image resources named "emoticon:" plus the tag, each image carrying its tag in
 * kEmoticonTagProperty. After a key or commit that changes text, updatePicker finds the "@" before
 * the caret, filters the candidates by what follows it and shows CAtListWnd under the caret; while
 * the picker is visible, pickerKey takes Up, Down, Escape and Enter.
 */
#include "chat/composer/CKeloRichEdit.h"

#include "chat/Emoticons.h"
#include "chat/composer/CAtListWnd.h"
#include "chat/composer/ComposedText.h"
#include "platform/ui/Skin.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QUrl>

namespace kelo::chat {

namespace {

bool isReturn(const QKeyEvent *event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

// Local files named by dropped or pasted addresses; empty unless every address is an existing local file.
QStringList localFiles(const QMimeData *source)
{
    QStringList files;
    if (!source->hasUrls())
        return files;
    // A single address that is not an existing local file empties the whole result, so a mixed
    // drop falls through to the text and picture handling.
    for (const QUrl &url : source->urls()) {
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}

} // namespace

CKeloRichEdit::CKeloRichEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("rich_send"));
    setAccessibleName(tr("输入消息"));
    setAcceptRichText(false);
    setAcceptDrops(true);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true); // a message has no tabs: Tab goes on to the send button
    // The default font covers text the document lays out before any format is applied, such as an
    // empty box.
    document()->setDefaultFont(chatCharFormat().font());
    setCurrentCharFormat(chatCharFormat());
}

QTextCharFormat CKeloRichEdit::chatCharFormat()
{
    const ui::skin::DefaultFont &settings = ui::skin::defaultFont();
    QFont font(settings.face);
    font.setPointSize(settings.chatSize);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    QTextCharFormat format;
    // FontPropertiesAll replaces every font property, so nothing from earlier text carries over.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(QColor::fromRgb(settings.color));
    return format;
}

void CKeloRichEdit::setMentionSource(std::function<std::vector<MentionCandidate>()> source)
{
    m_mentionSource = std::move(source);
}

// characterCount includes the document's final paragraph separator, hence the minus one: an empty
// box gives 0, and each image counts as 1.
int CKeloRichEdit::length() const { return document()->characterCount() - 1; }

QString CKeloRichEdit::wireText() const
{
    return composedText(*document());
}

QString CKeloRichEdit::emoticonResource(const QString &tag)
{
    const QString name = QStringLiteral("emoticon:") + tag;
    // A tag's picture is loaded once per document and then reused from its resource.
    if (document()->resource(QTextDocument::ImageResource, QUrl(name)).isNull()) {
        const QString file = Emoticons::pictureOf(tag);
        const QImage image = QIcon(file).pixmap(QSize(kEmoticonSize, kEmoticonSize)).toImage();
        // An empty name tells insertEmoticon to type the tag as plain text instead.
        if (file.isEmpty() || image.isNull())
            return {};
        document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    }
    return name;
}

void CKeloRichEdit::insertEmoticon(const QString &tag)
{
    if (room() < 1)
        return;
    const QString name = emoticonResource(tag);
    if (name.isEmpty()) {
        insertTextAtCaret(tag);
        return;
    }
    QTextImageFormat picture;
    picture.setName(name);
    picture.setWidth(kEmoticonSize);
    picture.setHeight(kEmoticonSize);
    picture.setProperty(kEmoticonTagProperty, tag);
    picture.setToolTip(tag);
    QTextCursor cursor = textCursor();
    cursor.insertImage(picture);
    // Resetting the cursor's format after the image keeps the next typed text from inheriting the
    // image format.
    cursor.setCharFormat(chatCharFormat());
    setTextCursor(cursor);
}

void CKeloRichEdit::insertTextAtCaret(const QString &text)
{
    // A selection is about to be replaced, so its length counts as free: with room 3 and 5
    // characters selected, up to 8 characters go in, and longer text is cut to that.
    const int free = room() + textCursor().selectedText().size();
    if (free <= 0)
        return;
    QTextCursor cursor = textCursor();
    cursor.insertText(text.left(free), chatCharFormat());
    setTextCursor(cursor);
}

void CKeloRichEdit::insertMention(const MentionCandidate &who, bool fromPicker)
{
    QTextCursor cursor = textCursor();
    QString text = QStringLiteral("@") + who.name + QLatin1Char(' ');
    if (fromPicker) {
        // From the picker, the "@filter" is selected back from the caret and removed: "hi @zh"
        // with the caret at the end becomes "hi ", then " @Name " is inserted.
        const int at = atBeforeCaret();
        if (at >= 0) {
            cursor.setPosition(at, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            setTextCursor(cursor);
        }
        text.prepend(QLatin1Char(' '));
    }
    // A mention goes in whole or not at all, never as a truncated name.
    if (room() < text.size())
        return;
    insertTextAtCaret(text);
    // Keyed by "@" plus the name, so two people sharing a name keep one entry, holding the later
    // account.
    m_mentions[QStringLiteral("@") + who.name] = who.account;
    if (m_picker)
        m_picker->hide();
    setFocus();
}

void CKeloRichEdit::clearAll()
{
    clear();
    m_mentions.clear();
    if (m_picker)
        m_picker->hide();
}

QMenu *CKeloRichEdit::createMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("Chart_Rich_Menu"));
    QAction *copyAction = menu->addAction(tr("复制"), this, &QTextEdit::copy);
    copyAction->setObjectName(QStringLiteral("menu_rich_copy"));
    copyAction->setEnabled(textCursor().hasSelection());
    QAction *pasteAction = menu->addAction(tr("粘贴"), this, &QTextEdit::paste);
    pasteAction->setObjectName(QStringLiteral("menu_rich_paste"));
    pasteAction->setEnabled(!isReadOnly() && canPaste());
    QAction *cutAction = menu->addAction(tr("剪切"), this, &QTextEdit::cut);
    cutAction->setObjectName(QStringLiteral("menu_try_cut"));
    cutAction->setEnabled(!isReadOnly() && textCursor().hasSelection());
    return menu;
}

void CKeloRichEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createMenu(this);
    // The menu deletes itself once closed, so repeated right-clicks do not pile up menus.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool CKeloRichEdit::pickerKey(QKeyEvent *event)
{
    if (!m_picker || !m_picker->isVisible())
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
        m_picker->moveSelection(-1);
        return true;
    case Qt::Key_Down:
        m_picker->moveSelection(1);
        return true;
    case Qt::Key_Escape:
        m_picker->hide();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const auto who = m_picker->selected())
            insertMention(*who, true);
        m_picker->hide();
        return true;
    default:
        return false;
    }
}

void CKeloRichEdit::keyPressEvent(QKeyEvent *event)
{
    if (pickerKey(event))
        return;
    if (isReturn(event)) {
        // The line break goes through insertTextAtCaret, so it also counts against the limit.
        if (event->modifiers() & Qt::ControlModifier)
            insertTextAtCaret(QStringLiteral("\n"));
        else
            emit sendRequested();
        return;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
    // Typed text that does not fit is refused whole rather than cut.
    if (printable && room() + textCursor().selectedText().size() < typed.size())
        return;
    if (printable)
        setCurrentCharFormat(chatCharFormat());
    QTextEdit::keyPressEvent(event);
    // The picker is updated after the base handler has changed the text, so atBeforeCaret sees the
    // new caret position.
    if (printable || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        updatePicker(typed == QStringLiteral("@"));
}

void CKeloRichEdit::inputMethodEvent(QInputMethodEvent *event)
{
    const int free = room() + textCursor().selectedText().size();
    if (!event->commitString().isEmpty())
        setCurrentCharFormat(chatCharFormat());
    // Only the committed text is cut to the free room; the preedit string and its attributes pass
    // through unchanged.
    if (event->commitString().size() > free) {
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(event->commitString().left(qMax(0, free)), event->replacementStart(),
                            event->replacementLength());
        QTextEdit::inputMethodEvent(&cut);
    } else {
        QTextEdit::inputMethodEvent(event);
    }
    if (!event->commitString().isEmpty())
        updatePicker(event->commitString().endsWith(QLatin1Char('@')));
}

void CKeloRichEdit::focusOutEvent(QFocusEvent *event)
{
    if (m_picker)
        m_picker->hide();
    QTextEdit::focusOutEvent(event);
}

int CKeloRichEdit::atBeforeCaret() const
{
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const int inBlock = cursor.position() - block.position();
    // Only the caret's own line up to the caret is searched, so an "@" on an earlier line never
    // counts.
    const int at = block.text().left(inBlock).lastIndexOf(QLatin1Char('@'));
    return at < 0 ? -1 : block.position() + at;
}

void CKeloRichEdit::updatePicker(bool justTyped)
{
    if (!m_mentionSource)
        return;
    const bool shown = m_picker && m_picker->isVisible();
    // With no new "@" and no picker showing, an edit does not open the picker.
    if (!justTyped && !shown)
        return;
    const int at = atBeforeCaret();
    if (at < 0) {
        m_picker->hide();
        return;
    }
    if (!m_picker) {
        m_picker = new CAtListWnd(this);
        connect(m_picker, &CAtListWnd::chosen, this, [this](const MentionCandidate &who) { insertMention(who, true); });
    }
    // Candidates are fetched only when "@" is typed; later keys refilter that saved list.
    if (justTyped)
        m_candidates = m_mentionSource();
    const QTextBlock block = textCursor().block();
    // The filter is the text between "@" and the caret: line "a @li" with the caret at its end
    // gives at 2, caret 5, so mid(3, 2) yields "li".
    const QString filter = block.text().mid(at - block.position() + 1, textCursor().position() - at - 1);
    if (!m_picker->fill(m_candidates, filter)) {
        m_picker->hide();
        return;
    }
    // The picker opens 15 pixels below the bottom of the caret's rectangle.
    m_picker->showAt(viewport()->mapToGlobal(cursorRect().bottomLeft() + QPoint(0, 15)));
}

bool CKeloRichEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText() || source->hasImage() || source->hasUrls();
}

void CKeloRichEdit::insertFromMimeData(const QMimeData *source)
{
    const QStringList files = localFiles(source);
    // Local files take precedence over the text that usually accompanies dropped addresses.
    if (!files.isEmpty()) {
        emit filesDropped(files);
        return;
    }
    if (source->hasText()) {
        insertTextAtCaret(source->text());
        return;
    }
    if (source->hasImage()) {
        const QImage picture = qvariant_cast<QImage>(source->imageData());
        if (!picture.isNull())
            emit pictureReady(picture);
    }
}

} // namespace kelo::chat
