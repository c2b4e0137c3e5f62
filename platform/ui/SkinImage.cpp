/*
 * Turns the pictures that layouts and window code describe into Qt style sheet text.
 * parseImageSpec reads a bare file name or file/dest/corner attributes into an ImageSpec;
 * buttonStyle turns up to four of them into "image" rules for the button's states, and
 * backgroundStyle turns one into a stretched "border-image" with fixed corners. setButtonImages
 * and setBackgroundImage set that text, replacing whatever sheet the control had.
 */
#include "platform/ui/SkinImage.h"

#include "platform/ui/Skin.h"

#include <QAbstractButton>
#include <QRegularExpression>

namespace kelo::ui {

namespace {

// Exactly four comma-separated integers, spaces allowed around each: "2, 15,24,35" gives
// {2,15,24,35}, while "2,15,24" or "2,x,24,35" give nullopt, so that attribute is ignored.
std::optional<QList<int>> fourNumbers(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    QList<int> numbers;
    for (const QString &part : parts) {
        bool ok = false;
        numbers << part.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

QString url(const QString &file)
{
    return QStringLiteral("url(%1)").arg(skin::imagePath(file));
}

// "image" draws the picture in the contents rectangle; with a destination, from its top-left corner.
QString imageRule(const ImageSpec &image)
{
    // Only the destination's top-left is used, as padding: dest='2,15,24,35' adds "padding: 15px 0
    // 0 2px;".
    QString rule = QStringLiteral("image: %1;").arg(url(image.file));
    if (image.dest)
        rule += QStringLiteral(" image-position: top left; padding: %1px 0 0 %2px;")
                    .arg(image.dest->top())
                    .arg(image.dest->left());
    return rule;
}

} // namespace

ImageSpec parseImageSpec(const QString &text)
{
    ImageSpec image;
    // key='value' pairs in single quotes, so a value cannot hold a quote; unknown keys are skipped
    // and a repeated key keeps its last value.
    static const QRegularExpression attribute(QStringLiteral(R"((\w+)\s*=\s*'([^']*)')"));
    auto matches = attribute.globalMatch(text);
    // No attribute at all: the whole trimmed text is the file name. Text with attributes but no
    // file= leaves the file empty.
    if (!matches.hasNext()) {
        image.file = text.trimmed();
        return image;
    }
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString key = match.captured(1);
        const QString value = match.captured(2);
        if (key == QLatin1String("file")) {
            image.file = value;
        } else if (key == QLatin1String("dest")) {
            if (const auto n = fourNumbers(value))
                image.dest = QRect(QPoint(n->at(0), n->at(1)), QPoint(n->at(2) - 1, n->at(3) - 1));
        } else if (key == QLatin1String("corner")) {
            if (const auto n = fourNumbers(value))
                image.corner = QMargins(n->at(0), n->at(1), n->at(2), n->at(3));
        }
    }
    return image;
}

QString buttonStyle(const ButtonImages &images)
{
    const auto rule = [](const QString &picture) {
        return imageRule(parseImageSpec(picture));
    };
    QString style = QStringLiteral("QAbstractButton { border: none; background: transparent; %1 }")
                        .arg(rule(images.normal));
    // Fallbacks: hover uses normal when hot is empty; pressed uses pushed, else hot, else normal.
    const QString hot = images.hot.isEmpty() ? images.normal : images.hot;
    style += QStringLiteral(" QAbstractButton:hover { %1 }").arg(rule(hot));
    style += QStringLiteral(" QAbstractButton:pressed { %1 }")
                 .arg(rule(images.pushed.isEmpty() ? hot : images.pushed));
    // Without a disabled picture, the base QAbstractButton rule, which has the normal picture,
    // also covers the disabled state.
    if (!images.disabled.isEmpty())
        style += QStringLiteral(" QAbstractButton:disabled { %1 }").arg(rule(images.disabled));
    return style;
}

QString backgroundStyle(const QString &text)
{
    const ImageSpec image = parseImageSpec(text);
    // An empty picture yields an empty sheet, which removes any earlier background.
    if (image.file.isEmpty())
        return {};
    const QMargins c = image.corner;
    // Slices and border widths both go top, right, bottom, left, so the corners keep their pixel
    // size while the middle stretches: corner='20,16,12,12' gives "16 12 12 20 stretch" and
    // "border-width: 16px 12px 12px 20px".
    return QStringLiteral("border-image: %1 %2 %3 %4 %5 stretch; border-width: %2px %3px %4px %5px;")
        .arg(url(image.file))
        .arg(c.top())
        .arg(c.right())
        .arg(c.bottom())
        .arg(c.left());
}

void setButtonImages(QAbstractButton *button, const ButtonImages &images)
{
    // A null button is ignored.
    if (button)
        button->setStyleSheet(buttonStyle(images));
}

void setBackgroundImage(QWidget *widget, const QString &image)
{
    if (!widget)
        return;
    // A plain QWidget subclass does not draw a style sheet background without this attribute.
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet(backgroundStyle(image));
}

} // namespace kelo::ui
