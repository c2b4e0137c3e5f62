/*
 * Sizes, paints and handles clicks for the rows of a MessageListModel: load-more, time,
 * notification and message rows. For message rows, geometryOf derives every rectangle from the row
 * rectangle and the content size. sizeHint, paint and editorEvent all call it with the same
 * view-wide row width, so clicks hit what was drawn. Text is laid out in QTextDocuments cached per
 * client message id at one width, and pictures are scaled copies kept in QPixmapCache. Clicks
 * become signals, and names and avatars come from ChatNames, which is asked for missing ones
 * during painting.
 */
#include "chat/MessageDelegate.h"

#include "chat/ChatNames.h"
#include "chat/Emoticons.h"
#include "chat/model/ChatText.h"
#include "chat/voice/VoicePlayback.h"

#include "platform/ui/Skin.h"
#include "service/Formats.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextDocument>

#include <array>

namespace kelo::chat {

namespace {

// The voice icon of a bubble: the animation's frames while its message plays, else the last frame.
QString voiceFrame(const im::ImMessage &msg, bool mine)
{
    // One suffix per animation frame; the empty suffix is the plain icon, which every message that
    // is not playing also shows.
    static const std::array<QLatin1StringView, VoicePlayback::kFrames> kSuffixes {
        QLatin1StringView("_1"), QLatin1StringView("_2"), QLatin1StringView("")};
    const VoicePlayback &playback = VoicePlayback::instance();
    const QString base = mine ? QStringLiteral("Msg_Audio_Right") : QStringLiteral("Msg_Audio_Left");
    // Only the message whose client id is playing animates, indexed by the playback's current
    // frame.
    const QLatin1StringView suffix = playback.playingId() == msg.clientMsgId ? kSuffixes[std::size_t(playback.frame())]
                                                                           : QLatin1StringView("");
    return base + suffix + QStringLiteral(".png");
}

constexpr int kMargin = 10;
constexpr int kAvatar = 37;
constexpr int kGap = 8;
constexpr int kTitle = 20;
constexpr int kPad = 10;
constexpr int kState = 18;
// Largest sizes for a picture, a sticker and a file card; pictures are scaled down to fit, never
// up.
const QSize kPictureBox(270, 180);
const QSize kStickerBox(140, 120);
const QSize kFileBox(240, 72);
// Read from the skin on each call, so colours follow a skin change.
QColor kGreen() { return ui::skin::role(u"accent"); }
QColor kGrey() { return ui::skin::role(u"textHint"); }
QColor kText() { return ui::skin::role(u"text"); }

using Kind = MessageListModel::Kind;

QPixmap picture(const QString &file, const QSize &box)
{
    // The key holds the file and the box width, so the same file is cached once per box width.
    const QString key = file + QLatin1Char('@') + QString::number(box.width());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QPixmap original(file);
    // A file that cannot be loaded is not cached and gives a null pixmap, which callers replace
    // with a default picture; it is read again on the next call.
    if (original.isNull())
        return {};
    // Only pictures larger than the box are scaled, keeping their aspect ratio: 540×180 in the
    // 270×180 box becomes 270×90, while 100×100 stays as it is.
    pixmap = original.width() > box.width() || original.height() > box.height()
        ? original.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : original;
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QString stickerFile(const im::ImMessage &msg)
{
    const auto sticker = stickerOf(msg.attach);
    // Empty when the attachment is not a sticker or its picture is absent.
    return sticker ? Emoticons::stickerPicture(sticker->catalog, sticker->chartlet) : QString();
}


// The width every row has: the view's (sizes, painting and clicks then agree, and laid-out texts stay valid).
QRect rowRect(const QStyleOptionViewItem &option)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    return QRect(option.rect.left(), option.rect.top(), width > 0 ? width : 500, option.rect.height());
}

// An own file on its way out: its bubble offers to stop it.
bool uploading(const MessageListModel::Entry &e)
{
    // A send code of 0 means no send result has come yet; only file messages in that state can be
    // stopped.
    return e.msg.status == im::kMsgStatusSending && e.sendCode == 0 && e.msg.type == im::kMsgFile;
}

QString avatarOf(const std::string &account)
{
    return ChatNames::instance().avatarFile(account);
}

} // namespace

int MessageDelegate::shownType(const im::ImMessage &msg)
{
    // A custom message whose sticker picture cannot be found is laid out and painted as text, so
    // it shows its content instead of an empty sticker box.
    return msg.type == im::kMsgCustom && stickerFile(msg).isEmpty() ? int(im::kMsgText) : msg.type;
}

MessageDelegate::MessageDelegate(std::string myAccount, bool team, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_me(std::move(myAccount))
    , m_team(team)
{
}

// Drops the cached document, so the message's text is laid out again on its next use.
void MessageDelegate::forget(const std::string &clientMsgId) { m_texts.remove(QString::fromStdString(clientMsgId)); }

QTextDocument *MessageDelegate::textOf(const im::ImMessage &msg, int maxWidth) const
{
    // The whole cache is dropped when the width changes, since every document was wrapped at the
    // old width, and also once it holds more than 600 documents. A pointer returned earlier may be
    // freed by such a call, so callers use it right away.
    if (maxWidth != m_textWidth || m_texts.size() > 600) {
        m_texts.clear();
        m_textWidth = maxWidth;
    }
    const QString id = QString::fromStdString(msg.clientMsgId);
    auto found = m_texts.find(id);
    if (found != m_texts.end())
        return found->data();
    auto doc = QSharedPointer<QTextDocument>::create();
    QFont font = ui::skin::font(2);
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    // Own messages sit on the accent fill, so their text and links are white; other messages get
    // their own text and link colours.
    const QString color = own(msg) ? QStringLiteral("#ffffff") : QStringLiteral("#333333");
    doc->setDefaultStyleSheet(QStringLiteral("body { color: %1; } a { color: %2; }")
                                  .arg(color, own(msg) ? QStringLiteral("#ffffff") : QStringLiteral("#1a8fe3")));
    doc->setHtml(QStringLiteral("<body>") + richTextOf(QString::fromStdString(msg.content), Emoticons::pictureOf)
                 + QStringLiteral("</body>"));
    // Wrapped first at the full width, then narrowed to the widest line plus 1, so a short message
    // gets a narrow bubble: with maxWidth 430 and a one-line text 120 wide, the document ends up
    // 121 wide.
    doc->setTextWidth(maxWidth);
    doc->setTextWidth(qMin<qreal>(maxWidth, doc->idealWidth() + 1));
    return m_texts.insert(id, doc)->data();
}

QSize MessageDelegate::contentSize(const MessageListModel::Entry &e, int maxWidth) const
{
    const im::ImMessage &msg = e.msg;
    switch (shownType(msg)) {
    case im::kMsgText: {
        const QSizeF size = textOf(msg, maxWidth)->size();
        // Rounded to whole pixels, with a minimum of 10×18, so an empty text still gets a bubble.
        return {qMax(10, int(size.width() + 0.5)), qMax(18, int(size.height() + 0.5))};
    }
    case im::kMsgImage: {
        const QPixmap pixmap = picture(QString::fromStdString(msg.localPath), kPictureBox);
        // The scaled pixmap's size divided by its device pixel ratio gives logical pixels. A
        // picture that cannot be loaded gets a 120×90 box for the default picture.
        return pixmap.isNull() ? QSize(120, 90) : pixmap.size() / pixmap.devicePixelRatio();
    }
    case im::kMsgAudio:
        // Grows 4 pixels per second from 70, up to 200: 10 seconds gives 110, while 40 seconds
        // would give 230 and is capped at 200.
        return {qMin(200, 70 + 4 * voiceSeconds(msg.attach)), 22};
    case im::kMsgFile:
        return kFileBox;
    case im::kMsgCustom:
        return kStickerBox;
    default:
        return {80, 20};
    }
}

MessageDelegate::Geometry MessageDelegate::geometryOf(const MessageListModel::Entry &e, const QRect &row) const
{
    Geometry g;
    const bool mine = own(e.msg);
    // The room between the two avatar columns, minus bubble padding and 40 more, with a minimum of
    // 120: a 600-wide row gives 600 − 110 − 20 − 40 = 430.
    const int maxWidth = qMax(120, row.width() - 2 * (kMargin + kAvatar + kGap) - 2 * kPad - 40);
    const QSize content = contentSize(e, maxWidth);
    const int type = shownType(e.msg);
    // Pictures and stickers are drawn without a bubble frame, so they get no padding.
    const bool framed = type != im::kMsgImage && type != im::kMsgCustom;
    const int pad = framed ? kPad : 0;
    const int top = row.top() + kGap / 2;
    // Own messages put the avatar at the right edge and the bubble to its left; other messages
    // mirror this.
    g.avatar = QRect(mine ? row.right() - kMargin - kAvatar : row.left() + kMargin, top, kAvatar, kAvatar);
    const int titleHeight = titled(e.msg) ? kTitle : 0;
    // A framed bubble is 2 pixels shorter than content plus padding, and the content is raised 1
    // pixel to match: an 18-high text gives a 36-high bubble.
    const QSize bubble(content.width() + 2 * pad, content.height() + 2 * pad - (framed ? 2 : 0));
    const int bubbleLeft = mine ? g.avatar.left() - kGap - bubble.width() : g.avatar.right() + 1 + kGap;
    g.name = QRect(g.avatar.right() + 1 + kGap, top, maxWidth, titleHeight);
    g.bubble = QRect(QPoint(bubbleLeft, top + titleHeight), bubble);
    g.content = QRect(g.bubble.topLeft() + QPoint(pad, pad - (framed ? 1 : 0)), content);
    // The send-state icon sits left of the bubble, vertically centred on it.
    g.state = QRect(g.bubble.left() - kGap - kState, g.bubble.center().y() - kState / 2, kState, kState);
    // Two action slots run along the bottom 16 pixels of the file card: the first is 50 wide and
    // starts 110 pixels left of the card's right edge, the second covers the last 56 pixels.
    if (e.msg.type == im::kMsgFile) {
        const int y = g.content.bottom() - 16;
        g.action1 = QRect(g.content.right() - 110, y, 50, 16);
        g.action2 = QRect(g.content.right() - 56, y, 56, 16);
    }
    return g;
}

QSize MessageDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    if (!model)
        return {};
    const MessageListModel::Entry &e = model->entry(index.row());
    const int width = rowRect(option).width();
    switch (e.kind) {
    // Rows that are not messages have fixed heights across the full width.
    case Kind::More:
        return {width, 32};
    case Kind::Time:
        return {width, 40};
    case Kind::Notification:
        return {width, 30};
    case Kind::Message:
        break;
    }
    // Laid out at y 0, so the lower of bubble and avatar gives the height: an untitled one-line
    // text has its bubble end at 39 and its avatar at 40, so the row is 48 high.
    const Geometry g = geometryOf(e, QRect(0, 0, width, 0));
    return {width, qMax(g.bubble.bottom(), g.avatar.bottom()) + kGap};
}

void MessageDelegate::paintCentred(QPainter *p, const QRect &row, const QString &text, const QColor &color,
                                   bool pill) const
{
    p->setFont(ui::skin::font(1));
    const QFontMetrics fm(p->font());
    // The text is elided to leave 20 pixels on each side; the box is 16 pixels wider than the text
    // and 20 high, centred in the row.
    const QString shown = fm.elidedText(text, Qt::ElideRight, row.width() - 40);
    const QRect box(row.center().x() - fm.horizontalAdvance(shown) / 2 - 8, row.center().y() - 10,
                    fm.horizontalAdvance(shown) + 16, 20);
    if (pill) {
        p->setPen(Qt::NoPen);
        p->setBrush(ui::skin::role(u"pill"));
        p->drawRoundedRect(box, 10, 10);
    }
    p->setPen(color);
    p->drawText(box, Qt::AlignCenter, shown);
}

QString MessageDelegate::notificationText(const im::ImMessage &msg) const
{
    const NotificationLine line = notificationLine(msg.attach);
    if (line.subject.empty())
        return line.text;
    // Asks for the subject's card; until it arrives, the account itself is shown.
    ChatNames::instance().want(line.subject);
    return notificationDisplay(ChatNames::instance().displayName(line.subject), line.text);
}

void MessageDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    if (!model)
        return;
    const MessageListModel::Entry &e = model->entry(index.row());
    // Saved once around all kinds, so the pens, brushes and fonts set below do not carry over to
    // other rows.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    switch (e.kind) {
    case Kind::More:
        paintCentred(p, option.rect, model->moreText(),
                     model->moreState() == MessageListModel::MoreState::CanLoad ? ui::skin::role(u"link") : kGrey(),
                     false);
        break;
    case Kind::Time:
        paintCentred(p, option.rect, conversationTime(e.time), kGrey(), false);
        break;
    case Kind::Notification:
        paintCentred(p, option.rect, notificationText(e.msg), ui::skin::role(u"textMuted"), true);
        break;
    case Kind::Message:
        // Uses the view-wide row, as sizeHint and editorEvent do, so the drawing matches the sizes
        // and click areas.
        paintMessage(p, rowRect(option), e);
        break;
    }
    p->restore();
}

void MessageDelegate::paintMessage(QPainter *p, const QRect &row, const MessageListModel::Entry &e) const
{
    const Geometry g = geometryOf(e, row);
    const im::ImMessage &msg = e.msg;
    ChatNames &names = ChatNames::instance();
    // Called on every paint; ChatNames returns at once for accounts already asked for or already
    // complete.
    names.want(msg.sender);
    const QString avatar = avatarOf(msg.sender);
    QPainterPath circle;
    circle.addEllipse(g.avatar);
    p->save();
    p->setClipPath(circle);
    // The avatar is loaded at twice its size so the clipped circle stays sharp on high-density
    // screens; without a file, the default head is drawn.
    p->drawPixmap(g.avatar, avatar.isEmpty() ? ui::skin::pixmap(QStringLiteral("Default_header.png"), p->device()->devicePixelRatioF())
                                             : picture(avatar, g.avatar.size() * 2));
    p->restore();
    if (titled(msg)) {
        const QString type = names.typeText(msg.sender);
        // The sender's type appears in brackets before the name, with a default type text when
        // none is known.
        const QString title = QStringLiteral("【%1】%2").arg(type.isEmpty() ? QObject::tr("学员") : type,
                                                             names.displayName(msg.sender));
        p->setFont(ui::skin::font(1));
        p->setPen(kGrey());
        p->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(p->font()).elidedText(title, Qt::ElideRight, g.name.width()));
    }
    const bool framed = shownType(msg) != im::kMsgImage && shownType(msg) != im::kMsgCustom;
    if (framed) {
        // Own bubbles are filled with the accent and have no outline; other bubbles are
        // base-coloured with a line.
        p->setPen(own(msg) ? Qt::NoPen : QPen(ui::skin::role(u"bubbleLine")));
        p->setBrush(own(msg) ? ui::skin::role(u"accentFill") : ui::skin::role(u"base"));
        p->drawRoundedRect(g.bubble, 8, 8);
    }
    paintContent(p, g, e);
    if (own(msg)) {
        // Sending with no result yet shows a three-quarter arc. QPainter angles are in sixteenths
        // of a degree, so 90*16 starts the arc at the top and 270*16 spans 270 degrees.
        if (msg.status == im::kMsgStatusSending && e.sendCode == 0) {
            p->setPen(QPen(kGrey(), 2));
            p->setBrush(Qt::NoBrush);
            p->drawArc(g.state.adjusted(3, 3, -3, -3), 90 * 16, 270 * 16);
        } else if (msg.status == im::kMsgStatusSendFailed || (e.sendCode != 0 && e.sendCode != im::kResSuccess)) {
            const QString mark = e.sendCode == im::kResMuted ? QStringLiteral("send_mute.png") : QStringLiteral("send_err.png");
            p->drawPixmap(g.state, ui::skin::pixmap(mark, p->device()->devicePixelRatioF()));
        }
    }
}

void MessageDelegate::paintContent(QPainter *p, const Geometry &g, const MessageListModel::Entry &e) const
{
    const im::ImMessage &msg = e.msg;
    const qreal dpr = p->device()->devicePixelRatioF();
    const QColor ink = own(msg) ? QColor(Qt::white) : kText();
    p->setFont(ui::skin::font(2));
    switch (shownType(msg)) {
    case im::kMsgText: {
        p->save();
        p->translate(g.content.topLeft());
        // m_textWidth is the width that this row's geometryOf call just used, so the cached
        // document is found and not rebuilt.
        textOf(msg, m_textWidth)->drawContents(p);
        p->restore();
        break;
    }
    case im::kMsgImage: {
        const QPixmap pixmap = picture(QString::fromStdString(msg.localPath), kPictureBox);
        QPainterPath rounded;
        rounded.addRoundedRect(g.content, 10, 10);
        p->save();
        // The picture is clipped to a rounded rectangle and then outlined, in the accent colour
        // for own pictures.
        p->setClipPath(rounded);
        p->drawPixmap(g.content, pixmap.isNull() ? ui::skin::pixmap(QStringLiteral("Default_msg_img.png"), dpr) : pixmap);
        p->restore();
        p->setPen(QPen(own(msg) ? kGreen() : ui::skin::role(u"border"), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(g.content, 10, 10);
        break;
    }
    case im::kMsgAudio: {
        // The voice icon sits on the side nearest the avatar, right for own messages, and the
        // duration text keeps 26 pixels clear of it.
        const QRect iconRect(own(msg) ? g.content.right() - 20 : g.content.left(), g.content.top() + 1, 20, 20);
        p->drawPixmap(iconRect, ui::skin::pixmap(voiceFrame(msg, own(msg)), dpr));
        p->setPen(ink);
        p->drawText(g.content.adjusted(own(msg) ? 0 : 26, 0, own(msg) ? -26 : 0, 0),
                    (own(msg) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, voiceDurationText(msg.attach));
        // A small unread mark right of the bubble, only for received voice messages that have not
        // been played.
        if (!own(msg) && msg.subStatus != im::kMsgSubStatusPlayed)
            p->drawPixmap(QRect(g.bubble.right() + 6, g.bubble.top() + 2, 8, 8),
                          ui::skin::pixmap(QStringLiteral("Audio_Unread_tag.png"), dpr));
        break;
    }
    case im::kMsgFile: {
        const FileAttach file = fileAttach(msg.attach);
        p->drawPixmap(QRect(g.content.topLeft(), QSize(40, 40)), ui::skin::pixmap(fileIconFor(file.ext), dpr));
        p->setPen(ink);
        // The name and size share the area above the 20-pixel action strip: the name in the upper
        // half, elided in the middle so its extension stays visible, and the size in the lower
        // half.
        const QRect text = g.content.adjusted(48, 0, 0, -20);
        p->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(file.name, Qt::ElideMiddle, text.width()));
        p->setFont(ui::skin::font(1));
        p->drawText(text.adjusted(0, text.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, sizeText(file.size));
        // When localFileOf is unset, no file counts as present, so only download is offered.
        const bool present = localFileOf && !localFileOf(msg).isEmpty();
        p->setPen(own(msg) ? QColor(Qt::white) : ui::skin::role(u"link"));
        if (uploading(e)) {
            // Negative progress is shown as 0%.
            p->drawText(g.action2, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1%").arg(qMax(0, e.progress)));
            p->drawText(g.action1, Qt::AlignRight | Qt::AlignVCenter, QObject::tr("停止"));
            // Leaves before the open and download texts, so an upload shows only stop and its
            // progress.
            break;
        }
        p->drawText(g.action1, Qt::AlignRight | Qt::AlignVCenter, present ? QObject::tr("打开") : QObject::tr("下载"));
        if (present)
            p->drawText(g.action2, Qt::AlignRight | Qt::AlignVCenter, QObject::tr("打开文件夹"));
        break;
    }
    case im::kMsgCustom: {
        const QString file = stickerFile(msg);
        const QPixmap pixmap = file.isEmpty() ? QPixmap() : picture(file, kStickerBox);
        p->drawPixmap(g.content, pixmap.isNull() ? ui::skin::pixmap(QStringLiteral("Default_Sticker.png"), dpr) : pixmap);
        break;
    }
    default:
        p->setPen(ink);
        p->drawText(g.content, Qt::AlignCenter, QObject::tr("未知消息"));
        break;
    }
}

bool MessageDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    const auto *messages = qobject_cast<MessageListModel *>(model);
    // Only button releases are handled; presses and moves reach the view unchanged.
    if (!messages || event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const MessageListModel::Entry &e = messages->entry(index.row());
    // A right click on a sender title asks for that sender's menu; every other right click is left
    // to the view.
    if (mouse->button() == Qt::RightButton && e.kind == Kind::Message && titled(e.msg)
        && geometryOf(e, rowRect(option)).name.contains(mouse->position().toPoint())) {
        emit senderMenuRequested(e.msg.sender, mouse->globalPosition().toPoint());
        return true;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (e.kind == Kind::More) {
        emit moreClicked();
        return true;
    }
    if (e.kind != Kind::Message)
        return false;
    const QPoint at = mouse->position().toPoint();
    const Geometry g = geometryOf(e, rowRect(option));
    const im::ImMessage &msg = e.msg;
    // Resending is offered only where the error mark is drawn, by the same condition that painting
    // uses.
    if (own(msg) && g.state.contains(at) && (msg.status == im::kMsgStatusSendFailed
                                             || (e.sendCode != 0 && e.sendCode != im::kResSuccess))) {
        emit resendClicked(msg);
        return true;
    }
    // Clicks outside the content are not consumed.
    if (!g.content.contains(at))
        return false;
    switch (shownType(msg)) {
    case im::kMsgText: {
        // The position is made relative to the content's top-left, where the document was drawn; a
        // click on text that is not a link is not consumed.
        const QString anchor = textOf(msg, m_textWidth)->documentLayout()->anchorAt(at - g.content.topLeft());
        if (!anchor.isEmpty())
            emit linkClicked(anchor);
        return !anchor.isEmpty();
    }
    case im::kMsgImage:
        // The click is consumed even when the picture file is missing, and then no signal is sent.
        if (QFileInfo(QString::fromStdString(msg.localPath)).isFile())
            emit pictureClicked(QString::fromStdString(msg.localPath));
        return true;
    case im::kMsgAudio:
        emit voiceClicked(msg);
        return true;
    case im::kMsgFile: {
        const bool present = localFileOf && !localFileOf(msg).isEmpty();
        if (uploading(e)) { // the bubble shows "停止" and the percentage, which is no action
            if (g.action1.contains(at))
                emit fileClicked(msg, FileAction::StopUpload);
        } else if (g.action1.contains(at))
            emit fileClicked(msg, present ? FileAction::Open : FileAction::Download);
        else if (present && g.action2.contains(at))
            emit fileClicked(msg, FileAction::OpenFolder);
        // Every click inside a file card is consumed, including clicks on the progress text and on
        // empty space.
        return true;
    }
    default:
        return false;
    }
}

} // namespace kelo::chat
