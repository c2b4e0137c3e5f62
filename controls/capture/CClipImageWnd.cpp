/*
 * A send-picture preview built from the "Clip_Image_Wnd" layout. initWindow() binds the buttons to
 * Dropped and Sent and shows the picture. Sending emits the original path whether or not a preview
 * could be shown.
 */
#include "controls/capture/CClipImageWnd.h"

#include "controls/Picture.h"

#include <QLabel>
#include <QPixmap>

CClipImageWnd::CClipImageWnd(QString path, QString thumbFolder, QWidget *owner)
    : SkinWindow(owner)
    , m_path(std::move(path))
    , m_thumbFolder(std::move(thumbFolder))
{
    setKind(Kind::Tool);
}

void CClipImageWnd::initWindow()
{
    onClick(QStringLiteral("close_btn"), [this] { done(Dropped); });
    // The cancel button is optional in the layout; without it only the close cross drops.
    if (findOptional<QWidget>(QStringLiteral("btn_cancel")))
        onClick(QStringLiteral("btn_cancel"), [this] { done(Dropped); });
    onClick(QStringLiteral("btn_send"), [this] {
        // Emitted before done() so receivers get the path while the window is still open.
        emit pictureReady(m_path);
        done(Sent);
    });
    showPicture();
}

void CClipImageWnd::showPicture()
{
    m_preview = kelo::capture::prepareClipPreview(m_path, m_thumbFolder);
    auto *picture = find<QLabel>(QStringLiteral("ctr_img"));
    auto *column = find<QWidget>(QStringLiteral("ctr_layout_img"));
    // With no shown file or missing layout parts the window stays empty but usable.
    if (!picture || !column || m_preview.shownFile.isEmpty())
        return;
    // The label takes the preview's fitted size and the column follows its width, so the window
    // wraps the picture.
    picture->setFixedSize(m_preview.size);
    column->setFixedWidth(m_preview.size.width());
    picture->setPixmap(QPixmap::fromImage(kelo::controls::loadLocalImage(m_preview.shownFile)));
}
