/*
 * Assembles the composer panel from a tool row, a CKeloRichEdit, and a bottom row holding the
 * muted notice, a hint and the send button, and turns what the user supplies into im::ImMessage
 * values. Each send path (text, picture file, in-memory image, file, sticker) checks its input,
 * fills the message's type, content, local path or attachment, and emits outgoing with a deliver
 * flag and any mentions rather than sending itself. Problems meant for the user go through tell.
 * In team chats the file button is hidden, dropped non-picture files are skipped, text is checked
 * for sensitive words, and the accounts from setManagers feed the @-picker and the sender menu.
 */
#include "chat/composer/ChatComposer.h"


#include "chat/ChatNames.h"
#include "chat/composer/CFaceWnd.h"
#include "chat/composer/CKeloRichEdit.h"
#include "controls/CMessageBoxWnd.h"
#include "controls/capture/CScrCaptureWnd.h"
#include "platform/base/Log.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImTools.h"
#include "service/CSessionManager.h"

#include "platform/ui/SkinPalette.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>

namespace kelo::chat {

namespace {

QPushButton *toolButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::TabFocus); // the keyboard's, not the click's: a click leaves the text box focused
    button->setProperty("skin", QStringLiteral("link"));
    return button;
}

// The user's picture folder in the IM data folder, made when missing; empty while signed out.
QString pictureFolder()
{
    const QString root = QString::fromStdString(im::ImClient::instance().userDataDir());
    // mkpath also succeeds when the folder already exists; a failure to create it yields the same
    // empty result as being signed out.
    if (root.isEmpty() || !QDir(root).mkpath(QStringLiteral("image")))
        return {};
    return QDir(root).filePath(QStringLiteral("image"));
}

bool isPictureFile(const QString &path) { return !QImageReader::imageFormat(path).isEmpty(); }

} // namespace

ChatComposer::ChatComposer(bool team, QWidget *parent)
    : QWidget(parent)
    , m_team(team)
{
    setObjectName(QStringLiteral("ver_composer"));
    ui::skin::setStyleSheet(this, QStringLiteral("QWidget#ver_composer { background: @base; border-top: 1px solid @line; }"));
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(10, 6, 10, 8);
    rows->addWidget(buildTools());

    m_input = new CKeloRichEdit(this);
    m_input->setFixedHeight(90);
    connect(m_input, &CKeloRichEdit::sendRequested, this, &ChatComposer::sendText);
    connect(m_input, &CKeloRichEdit::pictureReady, this, &ChatComposer::sendImage);
    connect(m_input, &CKeloRichEdit::filesDropped, this, &ChatComposer::sendDropped);
    // Only team chats get a mention source, so the @-picker never opens in a one-to-one chat.
    if (m_team)
        m_input->setMentionSource([this] { return candidates(); });
    rows->addWidget(m_input);

    m_mutedLabel = new QLabel(tr("你已被禁言"), this);
    m_mutedLabel->setObjectName(QStringLiteral("lab_muted"));
    ui::skin::setStyleSheet(m_mutedLabel, QStringLiteral("color: @mutedBadge;"));
    m_mutedLabel->hide();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_mutedLabel);
    bottom->addStretch(1);
    auto *hint = new QLabel(tr("Ctrl+Enter换行"), this);
    ui::skin::setStyleSheet(hint, QStringLiteral("color: @textHint;"));
    bottom->addWidget(hint);
    m_send = new QPushButton(tr("发送"), this);
    m_send->setObjectName(QStringLiteral("btn_send"));
    m_send->setProperty("skin", QStringLiteral("primary"));
    m_send->setFixedSize(72, 28);
    connect(m_send, &QPushButton::clicked, this, &ChatComposer::sendText);
    bottom->addWidget(m_send);
    rows->addLayout(bottom);
}

// The screenshot tool over the desktop; what it sends comes back as a picture of this chat.
void ChatComposer::capture()
{
    emit captureRequested();
    auto *tool = new CScrCaptureWnd(window());
    tool->setAttribute(Qt::WA_DeleteOnClose);
    // A captured picture takes the same path as a pasted one: saved as PNG, then sent as a
    // picture.
    connect(tool, &CScrCaptureWnd::pictureReady, this, [this](const QImage &picture) { sendImage(picture); });
    tool->showCapture();
}

void ChatComposer::addVoice(QWidget *option, QWidget *panel)
{
    // The voice option goes first in the tool row, and its panel sits directly above the input
    // box.
    m_toolRow->insertWidget(0, option);
    auto *rows = static_cast<QVBoxLayout *>(layout());
    rows->insertWidget(rows->indexOf(m_input), panel);
}

QWidget *ChatComposer::buildTools()
{
    auto *tools = new QWidget(this);
    auto *row = new QHBoxLayout(tools);
    m_toolRow = row;
    row->setContentsMargins(0, 0, 0, 0);
    m_face = toolButton(QStringLiteral("btn_face"), tr("表情"), tools);
    connect(m_face, &QPushButton::clicked, this, [this] { faceWindow()->showBeside(m_face); });
    QPushButton *image = toolButton(QStringLiteral("btn_send_image"), tr("图片"), tools);
    connect(image, &QPushButton::clicked, this, &ChatComposer::pickPicture);
    QPushButton *cut = toolButton(QStringLiteral("btn_send_cut"), tr("截图"), tools);
    connect(cut, &QPushButton::clicked, this, &ChatComposer::capture);
    QPushButton *file = toolButton(QStringLiteral("btn_send_file"), tr("文件"), tools);
    connect(file, &QPushButton::clicked, this, &ChatComposer::pickFile);
    // Team chats cannot send files, so the button is hidden there.
    file->setVisible(!m_team);
    for (QPushButton *button : {m_face, image, cut, file})
        row->addWidget(button);
    row->addStretch(1);
    m_history = toolButton(QStringLiteral("btn_history"), tr("消息记录"), tools);
    m_history->setCheckable(true);
    row->addWidget(m_history);
    return tools;
}

CFaceWnd *ChatComposer::faceWindow()
{
    // The window is made on first use and then reused, so its signals are connected only once.
    if (!m_faceWnd) {
        m_faceWnd = new CFaceWnd(this);
        connect(m_faceWnd, &CFaceWnd::emoticonChosen, this, [this](const QString &tag) {
            m_input->insertEmoticon(tag);
            m_input->setFocus();
        });
        connect(m_faceWnd, &CFaceWnd::stickerChosen, this, &ChatComposer::sendSticker);
    }
    return m_faceWnd;
}

void ChatComposer::setManagers(std::vector<std::string> accounts)
{
    m_managers = std::move(accounts);
    // Each stored manager account is handed to ChatNames::want.
    for (const std::string &account : m_managers)
        ChatNames::instance().want(account);
}

std::vector<MentionCandidate> ChatComposer::candidates() const
{
    std::vector<MentionCandidate> out;
    for (const std::string &account : m_managers)
        out.push_back({ChatNames::instance().displayName(account), account});
    return out;
}

QMenu *ChatComposer::senderMenu(const std::string &account, QWidget *parent)
{
    // Returns nullptr for one-to-one chats and for senders who are not managers, so callers must
    // check before showing it.
    if (!m_team || std::find(m_managers.begin(), m_managers.end(), account) == m_managers.end())
        return nullptr;
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("Chart_AT_Menu"));
    QAction *at = menu->addAction(tr("AT他/她"), this, [this, account] {
        m_input->insertMention({ChatNames::instance().displayName(account), account}, false);
    });
    at->setObjectName(QStringLiteral("menu_student_at"));
    return menu;
}

void ChatComposer::setMuted(bool muted)
{
    // Read-only both blocks typing and makes sendText refuse, so Enter sends nothing while muted.
    m_input->setReadOnly(muted);
    m_input->setPlaceholderText(muted ? tr("你已被禁言") : QString());
    m_send->setEnabled(!muted);
    m_mutedLabel->setVisible(muted);
}

void ChatComposer::tell(const QString &text) { CMessageBoxWnd::ShowMessageBox(false, text, tr("确定"), window(), 0); }

bool ChatComposer::sendText()
{
    if (m_input->isReadOnly())
        return false;
    // Text that is only whitespace counts as empty: the box is cleared, mentions included, and the
    // user is told.
    const QString text = m_input->wireText().trimmed();
    if (text.isEmpty()) {
        m_input->clearAll();
        tell(tr("请输入内容后再发送哦！"));
        return false;
    }
    im::ImMessage msg;
    msg.type = im::kMsgText;
    msg.content = text.toStdString();
    // One-to-one texts are always delivered; a team text containing a sensitive word is still
    // emitted, but with deliver false.
    const bool deliver = !m_team || !hasSensitiveWord(text, CSessionManager::instance().sensitiveWords());
    // The mentions are copied before clearAll empties the map.
    const MentionMap mentions = m_input->mentions();
    m_input->clearAll();
    m_input->setFocus();
    emit outgoing(msg, deliver, mentions);
    return true;
}

bool ChatComposer::sendPicture(const QString &path)
{
    const QFileInfo info(path);
    // The byte size is checked first, before the file is read as a picture.
    if (checkPictureSize(info.size()) != SizeCheck::Ok) {
        tell(tr("只支持小于5MB的图片文件！"));
        return false;
    }
    const QSize size = QImageReader(path).size();
    // A file that is not a readable picture gives an invalid size and is dropped with only a log
    // line.
    if (!size.isValid()) {
        KLOG_WARN << "picture not sent: unreadable";
        return false;
    }
    // Creates the user's picture folder before the message is emitted.
    pictureFolder();
    im::ImMessage msg;
    msg.type = im::kMsgImage;
    msg.localPath = path.toStdString();
    // The attachment records the file's MD5, its byte size and its pixel width and height.
    msg.attach = pictureAttachJson(im::tools::fileMd5(msg.localPath), info.size(), size.width(), size.height());
    emit outgoing(msg, true, {});
    m_input->setFocus();
    return true;
}

bool ChatComposer::sendImage(const QImage &picture)
{
    const QString folder = pictureFolder();
    if (folder.isEmpty() || picture.isNull())
        return false;
    // A fresh UUID names each saved picture; QSaveFile writes to a temporary file and only commit
    // puts it at the path, so a failed save leaves no partial picture.
    const QString path = QDir(folder).filePath(QString::fromStdString(im::tools::uuid()) + QStringLiteral(".png"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        KLOG_WARN << "picture not saved for sending";
        return false;
    }
    return sendPicture(path);
}

bool ChatComposer::sendFile(const QString &path)
{
    const QFileInfo info(path);
    // Empty and oversized files get different messages, and nothing is emitted for either.
    switch (checkFileSize(info.size())) {
    case SizeCheck::Empty:
        tell(tr("文件错误！"));
        return false;
    case SizeCheck::TooLarge:
        tell(tr("只支持小于15MB的文件！"));
        return false;
    case SizeCheck::Ok:
        break;
    }
    im::ImMessage msg;
    msg.type = im::kMsgFile;
    msg.localPath = path.toStdString();
    msg.attach = fileAttachJson(path, im::tools::fileMd5(msg.localPath), info.size());
    emit outgoing(msg, true, {});
    m_input->setFocus();
    return true;
}

void ChatComposer::sendSticker(const std::string &stickerJson)
{
    im::ImMessage msg;
    msg.type = im::kMsgCustom;
    // The content holds a readable placeholder text, while the attachment carries the sticker's
    // JSON.
    msg.content = tr("[贴图]").toStdString();
    msg.attach = stickerJson;
    emit outgoing(msg, true, {});
    m_input->setFocus();
}

void ChatComposer::pickPicture()
{
    const QString path = QFileDialog::getOpenFileName(window(), tr("图片"), {},
                                                      tr("图像文件(*.bmp *.jpg *.jpeg *.gif *.png)"));
    // A cancelled dialog returns an empty path, so nothing is sent.
    if (!path.isEmpty())
        sendPicture(path);
}

void ChatComposer::pickFile()
{
    const QString path = QFileDialog::getOpenFileName(window(), tr("文件"), {}, tr("所有文件(*.*)"));
    if (!path.isEmpty())
        sendFile(path);
}

// Dropped pictures go as pictures; other files as files where files can be sent.
void ChatComposer::sendDropped(const QStringList &paths)
{
    for (const QString &path : paths) {
        // Whether a file is a picture is decided by its content format, as QImageReader detects
        // it, not by its extension.
        if (isPictureFile(path))
            sendPicture(path);
        else if (!m_team)
            sendFile(path);
    }
}

} // namespace kelo::chat
