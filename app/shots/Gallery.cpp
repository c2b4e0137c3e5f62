/*
 * Builds two white sheet widgets to be captured. The first is a grid of the custom controls, each
 * set to a chosen state. The second is a grid of every single-resolution PNG under the skin
 * resource folder. Each item goes into a cell: the item sits above a wrapped grey caption. The
 * sheet helper names the root, gives it a white background and returns its grid. Each widget is
 * parented under the root, which the returned unique_ptr owns, so everything is freed with it.
 */
#include "app/shots/Gallery.h"

#include "controls/CGifControlUI.h"
#include "controls/CHeaderIconUI.h"
#include "controls/CKeloEditUI.h"
#include "controls/CRoundProgressUI.h"
#include "platform/ui/Skin.h"

#include <QDirIterator>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kelo::shots {

namespace {

// Builds a grey, centred, word-wrapped caption in the skin's font 0; word wrap lets long captions
// break inside the cell's width.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #666666;"));
    label->setFont(ui::skin::font(0));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// The control is reparented into the box, so the box and then `parent` own it. The control is
// centred above its caption, with 6 px margins and spacing.
QWidget *cell(QWidget *control, const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    control->setParent(box);
    layout->addWidget(control, 0, Qt::AlignHCenter);
    layout->addWidget(caption(text, box));
    return box;
}

// A wide landscape picture on disk, standing in for a downloaded avatar.
QString sampleAvatarFile()
{
    // Each call writes the same file in the temp folder, replacing the previous one. The image is
    // 120×80: a vertical sky gradient, a circle of radius 16 at (60,34) and a band 24 px high at
    // the bottom.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::TempLocation)
        + QStringLiteral("/kelo-shots-avatar.png");
    QImage image(120, 80, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 80);
    sky.setColorAt(0, QColor(0x8e, 0xc5, 0xfc));
    sky.setColorAt(1, QColor(0xe0, 0xf0, 0xff));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0xff, 0xc8, 0x57));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(60, 34), 16, 16);
    painter.setBrush(QColor(0x47, 0xc8, 0x8a));
    painter.drawRect(0, 56, 120, 24);
    // The painter is ended before `save` so that all drawing is finished in the image that gets
    // written.
    painter.end();
    image.save(path, "PNG");
    return path;
}

// Returns the same pointer with its concrete type, so callers can go on to call the control's own
// setters after fixing its size.
template<typename Control> Control *sized(Control *control, int w, int h)
{
    control->setFixedSize(w, h);
    return control;
}

// A white sheet with a grid of cells.
QGridLayout *sheet(QWidget *root, const QString &name, int margin, int spacing)
{
    root->setObjectName(name);
    // The ID selector matches only the widget with this object name. For example
    // "Controls_Gallery" gives `#Controls_Gallery { background: #ffffff; }`, so the child controls
    // do not inherit the white background.
    root->setStyleSheet(QStringLiteral("#%1 { background: #ffffff; }").arg(name));
    auto *grid = new QGridLayout(root);
    grid->setContentsMargins(margin, margin, margin, margin);
    grid->setSpacing(spacing);
    return grid;
}

} // namespace

std::unique_ptr<QWidget> controlsGallery()
{
    auto root = std::make_unique<QWidget>();
    QGridLayout *grid = sheet(root.get(), QStringLiteral("Controls_Gallery"), 16, 12);

    // Row 0 gives the header icon five different inputs: no image, the default team image, a path
    // that does not exist, a generated local file with a border colour, and a 41 px size with a
    // border colour written without a leading '#'.
    auto *avatar = sized(new CHeaderIconUI, 40, 40);
    grid->addWidget(cell(avatar, QStringLiteral("默认头像"), root.get()), 0, 0);
    auto *team = sized(new CHeaderIconUI, 40, 40);
    team->SetBkImage(CHeaderIconUI::defaultTeamAvatar);
    grid->addWidget(cell(team, QStringLiteral("默认群头像"), root.get()), 0, 1);
    auto *missing = sized(new CHeaderIconUI, 40, 40);
    missing->SetBkImage(QStringLiteral("/no/such/avatar.png"));
    grid->addWidget(cell(missing, QStringLiteral("文件不存在"), root.get()), 0, 2);
    auto *photo = sized(new CHeaderIconUI, 72, 72);
    photo->SetBkImage(sampleAvatarFile());
    photo->setBorderColorText(QStringLiteral("#FF47c88a"));
    grid->addWidget(cell(photo, QStringLiteral("本地图片, 绿色边框"), root.get()), 0, 3);
    auto *odd = sized(new CHeaderIconUI, 41, 41);
    odd->setBorderColorText(QStringLiteral("FFcccccc"));
    grid->addWidget(cell(odd, QStringLiteral("奇数宽度"), root.get()), 0, 4);

    const QStringList frames = {QStringLiteral("Msg_Audio_Left_1.png"),
                                QStringLiteral("Msg_Audio_Left_2.png"), QStringLiteral("Msg_Audio_Left.png")};
    // Puts one 20×20 frame per name in row 1. The caption counts from 1, so column 0 reads "语音帧
    // 1".
    for (int i = 0; i < frames.size(); ++i) {
        auto *gif = sized(new CGifControlUI, 20, 20);
        gif->setLastBkImage(frames.at(i));
        grid->addWidget(cell(gif, QStringLiteral("语音帧 %1").arg(i + 1), root.get()), 1, i);
    }

    auto *edit = sized(new CKeloEditUI, 200, 32);
    edit->setPlaceholder(QStringLiteral("请输入手机号/用户名"));
    edit->setFocusPolicy(Qt::ClickFocus); // unfocused, so the placeholder shows
    // Each edit spans one row and two columns, so the two edits fill columns 0–3 of row 2.
    grid->addWidget(cell(edit, QStringLiteral("占位文字"), root.get()), 2, 0, 1, 2);
    auto *password = sized(new CKeloEditUI, 200, 32);
    password->setPassword(true);
    password->setText(QStringLiteral("secret"));
    grid->addWidget(cell(password, QStringLiteral("密码"), root.get()), 2, 2, 1, 2);

    // Puts one pie per start angle in row 3. `arg(float)` prints each angle in its shortest form,
    // such as "-90" or "180".
    const float angles[] = {-90.0f, 0.0f, 90.0f, 180.0f};
    for (int i = 0; i < 4; ++i) {
        auto *pie = sized(new CRoundProgressUI, 60, 40);
        pie->setStartAngle(angles[i]);
        grid->addWidget(cell(pie, QStringLiteral("起始角 %1").arg(angles[i]), root.get()), 3, i);
    }
    return root;
}

std::unique_ptr<QWidget> skinPictures()
{
    auto root = std::make_unique<QWidget>();
    QGridLayout *grid = sheet(root.get(), QStringLiteral("Skin_Pictures"), 12, 4);
    QStringList names;
    // Walks the resource folder recursively. It keeps `.png` files but drops `@2x.png` variants,
    // and strips the folder prefix, so a path such as ":/skin/img/a/b.png" becomes "a/b.png".
    QDirIterator it(QStringLiteral(":/skin/img"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".png")) && !path.endsWith(QLatin1String("@2x.png")))
            names << path.mid(QStringLiteral(":/skin/img/").size());
    }
    // Sorting makes the grid order depend only on the names, not on the order in which the
    // iterator returns them.
    names.sort();
    constexpr int columns = 8;
    // With 8 columns, picture i goes to row i/8 and column i%8. For example, i=10 lands at row 1,
    // column 2.
    for (int i = 0; i < names.size(); ++i) {
        auto *picture = new QLabel;
        const QPixmap pixmap = ui::skin::pixmap(names.at(i), root->devicePixelRatioF());
        picture->setPixmap(pixmap);
        picture->setStyleSheet(QStringLiteral("background: #f4f5f7;"));
        picture->setAlignment(Qt::AlignCenter);
        // The label is at least as large as the pixmap's device-independent size, and never
        // smaller than 120×30.
        picture->setMinimumSize(pixmap.deviceIndependentSize().toSize().expandedTo(QSize(120, 30)));
        QString name = names.at(i);
        // Removes ".png" from the caption.
        name.chop(4);
        // A zero-width space after each underscore gives word wrap a place to break long
        // underscore-joined names.
        auto *box = cell(picture, name.replace(QLatin1Char('_'), QStringLiteral("_\u200b")), root.get());
        // The cell is at least 150 px wide. It grows to the picture's width plus 12 px so the 6 px
        // margin on each side stays clear.
        box->setFixedWidth(std::max(150, picture->minimumWidth() + 12));
        grid->addWidget(box, i / columns, i % columns, Qt::AlignTop);
    }
    return root;
}

} // namespace kelo::shots
