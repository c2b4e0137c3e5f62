/*
 * Paints course-list rows and turns clicks, keyboard actions and tooltips on them into button
 * actions. All button geometry comes from buttonRect, which puts the four action buttons in fixed
 * slots measured from the row's right edge and the upgrade button on its own. Painting, hit
 * testing, the focus mark and the notice area all use it. A row in upgrade state shows only the
 * upgrade button; other rows paint the four buttons with their progress ring, finished picture and
 * failure dot. Mouse clicks and keyboard actions both leave through the clicked signal, carrying
 * the row number and button.
 */
#include "learning/course/CourseRowDelegate.h"

#include "platform/ui/Skin.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace kelo {

namespace {

// Sizes and margins in device-independent pixels, shared by buttonRect, paintChapter and
// paintCourse.
constexpr int kButtonSize = 28;
constexpr int kButtonGap = 8;
constexpr int kRightMargin = 16;
constexpr int kLeftMargin = 20;
const QSize kUpgradeSize(60, 22);

// Colours are looked up from the skin on every call, so a skin change shows on the next paint.
QColor kName() { return ui::skin::role(u"text"); }
QColor kGrey() { return ui::skin::role(u"textSoft"); }
QColor kAccent() { return ui::skin::role(u"accent"); }
QColor kLine() { return ui::skin::role(u"lineSoft"); }

// The texts of this file, in their own translation context.
struct Text
{
    Q_DECLARE_TR_FUNCTIONS(kelo::CourseRowDelegate)
};

QString defaultTip(CourseListModel::Button button)
{
    // Play has no tooltip of its own, so it gets an empty string.
    switch (button) {
    case CourseListModel::Button::Ppt:
        return Text::tr("下载课件");
    case CourseListModel::Button::Homework:
        return Text::tr("家庭作业");
    case CourseListModel::Button::Down:
        return Text::tr("下载回放");
    case CourseListModel::Button::Upgrade:
        return Text::tr("升级班级");
    case CourseListModel::Button::Play:
        break;
    }
    return {};
}

QString tipOf(const CourseRow &row, CourseListModel::Button button)
{
    // A running download's percent takes precedence over a failure, and a failure over the
    // button's own tip; a row without that button gets the default. For example, progress 42 shows
    // the downloading text with 42%.
    const RowButton *b = buttonOf(row, button);
    if (!b)
        return defaultTip(button);
    if (b->progress >= 0)
        return Text::tr("正在下载 %1%").arg(b->progress);
    if (!b->failure.isEmpty())
        return Text::tr("下载失败:%1,点击重试").arg(b->failure);
    return b->tip.isEmpty() ? defaultTip(button) : b->tip;
}

// These are the four painted action buttons; Upgrade is handled separately everywhere.
constexpr CourseListModel::Button kActionButtons[] = {CourseListModel::Button::Play, CourseListModel::Button::Ppt,
                                                      CourseListModel::Button::Homework,
                                                      CourseListModel::Button::Down};

} // namespace

QRect CourseRowDelegate::buttonRect(const QRect &rowRect, Button button)
{
    if (button == Button::Upgrade) {
        return QRect(QPoint(rowRect.right() - kRightMargin - kUpgradeSize.width(),
                            rowRect.center().y() - kUpgradeSize.height() / 2),
                     kUpgradeSize);
    }
    // The slot is counted from the right edge. For a row whose right() is 500, slot 0 starts at
    // 500-16-28 = 456, and Play's slot 3 starts at 456 - 3*36 = 348.
    const int slot = 3 - int(button); // play is the leftmost of the four
    const int x = rowRect.right() - kRightMargin - kButtonSize - slot * (kButtonSize + kButtonGap);
    return QRect(x, rowRect.center().y() - kButtonSize / 2, kButtonSize, kButtonSize);
}

std::vector<CourseRowDelegate::Button> CourseRowDelegate::usableButtons(const CourseRow &row)
{
    std::vector<Button> usable;
    // An upgrade row offers at most the upgrade button. Other rows offer each action button that
    // takesClick accepts, in kActionButtons order.
    if (row.state.upgrade) {
        if (takesClick(row, Button::Upgrade))
            usable.push_back(Button::Upgrade);
        return usable;
    }
    for (Button b : kActionButtons) {
        if (takesClick(row, b))
            usable.push_back(b);
    }
    return usable;
}

void CourseRowDelegate::takeKeys(QAbstractItemView *view)
{
    // Each call reads the row again, so the offered actions follow the row's current state.
    const auto offered = [](const QModelIndex &index) {
        const CourseRow *row = rowOf(index);
        QList<int> actions;
        for (Button b : row ? usableButtons(*row) : std::vector<Button> {})
            actions << int(b);
        return actions;
    };
    // The action callback emits clicked with no takesClick check; it relies on offered listing
    // only usable buttons, and press checks again.
    m_keys = new ui::RowActionKeys(view, offered,
                                   [this](const QModelIndex &index, int action) { emit clicked(index.row(), Button(action)); });
}

const CourseRow *CourseRowDelegate::rowOf(const QModelIndex &index)
{
    // Null comes back for an invalid index or for a model that is not a CourseListModel, and every
    // caller checks for it; the pointer points into the model and is used only within the call.
    const auto *model = qobject_cast<const CourseListModel *>(index.model());
    return model && index.isValid() ? &model->row(index.row()) : nullptr;
}

QSize CourseRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const CourseRow *row = rowOf(index);
    // A chapter row adds a margin unless it is flush. paintChapter draws the band at the bottom of
    // the rect, so the margin is the empty strip above it.
    if (row && row->kind == CourseRow::Kind::Chapter)
        return QSize(0, kChapterHeight + (row->flush ? 0 : kChapterMargin));
    // A row with a class name is a day course and gets the taller height for its extra line; a
    // null row falls back to the course height.
    return QSize(0, row && !row->className.isEmpty() ? kDayCourseHeight : kCourseHeight);
}

void CourseRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CourseRow *row = rowOf(index);
    if (!row)
        return;
    // save and restore keep the font, pen and opacity used for the row from reaching the focus
    // mark.
    painter->save();
    if (row->kind == CourseRow::Kind::Chapter)
        paintChapter(painter, option.rect, *row);
    else
        paintCourse(painter, option, *row);
    painter->restore();
    if (option.state & QStyle::State_HasFocus) {
        // When the keyboard has marked an action, the focus mark frames that button; otherwise it
        // frames the whole row.
        const int action = m_keys ? m_keys->marked(index) : -1;
        ui::drawFocusMark(*painter, action >= 0 ? buttonRect(option.rect, Button(action)) : option.rect);
    }
}

void CourseRowDelegate::paintChapter(QPainter *painter, const QRect &rect, const CourseRow &row) const
{
    const QRect band(rect.left(), rect.bottom() - kChapterHeight + 1, rect.width(), kChapterHeight);
    painter->fillRect(band, ui::skin::role(u"surfaceBand"));
    QFont font = ui::skin::font(3);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(kName());
    const QRect text = band.adjusted(kLeftMargin, 0, -kRightMargin, 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(row.chapter.chapterName, Qt::ElideRight, text.width()));
}

void CourseRowDelegate::paintCourse(QPainter *painter, const QStyleOptionViewItem &option, const CourseRow &row) const
{
    const QRect rect = option.rect;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(rect, ui::skin::role(u"accentWash"));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(rect, ui::skin::role(u"surfaceHover"));
    painter->setPen(kLine());
    painter->drawLine(rect.left() + kLeftMargin, rect.bottom(), rect.right() - kRightMargin, rect.bottom());

    const int buttonsLeft = row.state.upgrade ? buttonRect(rect, Button::Upgrade).left()
                                              : buttonRect(rect, Button::Play).left();
    const bool day = !row.className.isEmpty();
    const QPixmap badge = row.state.live ? ui::skin::pixmap(QStringLiteral("Class_Course_Liveing.png"),
                                                        painter->device()->devicePixelRatioF())
                                         : QPixmap();
    // The badge's logical width is its pixel width divided by its ratio, plus an 8 px gap.
    const int badgeWidth = badge.isNull() ? 0 : int(badge.width() / badge.devicePixelRatio()) + 8;
    // The text ends 12 px before the first button. For a rect with left 0, Play at 348 and a 40 px
    // badge: 348 - 12 - 0 - 20 - 48 = 268.
    const int textWidth = qMax(0, buttonsLeft - 12 - rect.left() - kLeftMargin - badgeWidth);

    painter->setFont(ui::skin::font(4));
    painter->setPen(kName());
    const QFontMetrics metrics = painter->fontMetrics();
    const QString name = metrics.elidedText(row.course.courseName, Qt::ElideRight, textWidth);
    const QRect nameRect(rect.left() + kLeftMargin, rect.top() + 6, textWidth, 20);
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, name);
    if (!badge.isNull())
        painter->drawPixmap(nameRect.left() + metrics.horizontalAdvance(name) + 8, nameRect.top() + 1, badge);

    painter->setFont(ui::skin::font(3));
    painter->setPen(kGrey());
    const CourseModel &c = row.course;
    QRect line(rect.left() + kLeftMargin, rect.top() + 26, textWidth, 18);
    if (day) {
        // a day course: its class, then its time of day
        painter->drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(row.className, Qt::ElideRight, textWidth));
        line.translate(0, 20);
    }
    // Day rows leave out the date and show only the start and end times.
    painter->drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                      (day ? QString() : c.courseDate + u' ') + c.courseStartTime + u'-' + c.courseEndTime);
    // The notice wraps inside the area of the four action buttons, from Play's left edge to Down's
    // right edge; any buttons painted afterwards are drawn over it.
    if (!row.notice.isEmpty()) {
        painter->setPen(ui::skin::role(u"warningAccent"));
        const QRect area(buttonRect(rect, Button::Play).left(), rect.top(), buttonRect(rect, Button::Down).right()
                         - buttonRect(rect, Button::Play).left(), rect.height());
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, row.notice);
    }

    // A row with neither action buttons nor upgrade stops after its text.
    if (!row.state.hasButtons && !row.state.upgrade)
        return;
    if (row.state.upgrade) {
        const QRect upgrade = buttonRect(rect, Button::Upgrade);
        // A disabled upgrade button is drawn at 40% opacity; the return below skips the action
        // buttons.
        painter->setOpacity(row.state.upgradeEnabled ? 1.0 : 0.4);
        painter->drawPixmap(upgrade, ui::skin::pixmap(QStringLiteral("Class_Course_Update_nor.png"),
                                                      painter->device()->devicePixelRatioF()));
        painter->setPen(ui::skin::role(u"warningAccent"));
        painter->drawText(upgrade.adjusted(20, 0, -4, 0), Qt::AlignCenter, Text::tr("升级"));
        return;
    }
    paintButton(painter, buttonRect(rect, Button::Play), row.state.play, QStringLiteral("Class_Course_Play_nor.png"), {});
    paintButton(painter, buttonRect(rect, Button::Ppt), row.state.ppt, QStringLiteral("Class_Course_PPT_nor.png"),
                QStringLiteral("Class_Course_PPT_Complate_nor.png"));
    paintButton(painter, buttonRect(rect, Button::Homework), row.state.homework,
                QStringLiteral("Class_Course_Homework_nor.png"), {});
    paintButton(painter, buttonRect(rect, Button::Down), row.state.down, QStringLiteral("Class_Course_Down_nor.png"),
                QStringLiteral("Class_Course_Down_Complate_nor.png"));
}

void CourseRowDelegate::paintButton(QPainter *painter, const QRect &rect, const RowButton &button,
                                    const QString &picture, const QString &finishedPicture) const
{
    // drawArc angles are in sixteenths of a degree. Starting at 90*16 (twelve o'clock) with a
    // negative span fills clockwise: 25% gives -1440, a quarter turn.
    if (button.progress >= 0) {
        // the running download: a ring that fills with the percent
        const QRectF ring = QRectF(rect).adjusted(4, 4, -4, -4);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(kLine(), 2.5));
        painter->drawEllipse(ring);
        painter->setPen(QPen(kAccent(), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter->drawArc(ring, 90 * 16, -int(360 * 16 * button.progress / 100));
        return;
    }
    // Disabled buttons are drawn at 35% opacity. The finished picture is used only when one is
    // given, so play and homework always keep their normal picture.
    painter->setOpacity(button.enabled ? 1.0 : 0.35);
    const QString name = button.finished && !finishedPicture.isEmpty() ? finishedPicture : picture;
    const QPixmap pixmap = ui::skin::pixmap(name, painter->device()->devicePixelRatioF());
    const QSize size = pixmap.deviceIndependentSize().toSize();
    painter->drawPixmap(QRect(QPoint(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2), size),
                        pixmap);
    // A failure adds a small red dot at the top right corner. Opacity is set back to full at the
    // end so the next button starts at full opacity.
    if (!button.failure.isEmpty()) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xf5, 0x4d, 0x4d));
        painter->drawEllipse(QPointF(rect.right() - 4, rect.top() + 5), 3.5, 3.5);
    }
    painter->setOpacity(1.0);
}

bool CourseRowDelegate::hit(const CourseRow &row, const QRect &rect, const QPoint &pos, Button *button)
{
    if (row.kind != CourseRow::Kind::Course)
        return false;
    // For an upgrade row, *button is set before the containment test, so it may be written even
    // when false is returned; both callers use it only on true.
    if (row.state.upgrade) {
        *button = Button::Upgrade;
        return buttonRect(rect, Button::Upgrade).contains(pos);
    }
    if (!row.state.hasButtons)
        return false;
    for (Button b : kActionButtons) {
        if (buttonRect(rect, b).contains(pos)) {
            *button = b;
            return true;
        }
    }
    return false;
}

bool CourseRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // Only a left-button release over a button is consumed; every other event returns false and
    // goes on to the view.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const CourseRow *row = rowOf(index);
    Button button {};
    if (mouse->button() != Qt::LeftButton || !row || !hit(*row, option.rect, mouse->position().toPoint(), &button))
        return false;
    // A hit on a button that does not take clicks still returns true, so it is consumed without a
    // signal.
    if (takesClick(*row, button))
        emit clicked(index.row(), button);
    return true;
}

bool CourseRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    const CourseRow *row = rowOf(index);
    Button button {};
    // Non-tooltip events and non-course rows go to the base handler. Over a button the tip is that
    // button's state text; elsewhere on the row it is the course name.
    if (event->type() != QEvent::ToolTip || !row || row->kind != CourseRow::Kind::Course)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (hit(*row, option.rect, event->pos(), &button))
        QToolTip::showText(event->globalPos(), tipOf(*row, button), view);
    else
        QToolTip::showText(event->globalPos(), row->course.courseName, view);
    return true;
}

} // namespace kelo
