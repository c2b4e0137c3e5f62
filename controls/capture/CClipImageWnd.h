#pragma once

#include "controls/capture/ClipPreview.h"
#include "platform/ui/SkinWindow.h"

class QLabel;

// The preview "发送图片" shown before a picture goes into the chat: the picture fitted into 350 × 320 (from a
// scaled copy for large pictures) and a "发送" button. Sending emits pictureReady() with the picture's own
// path (a missing or unreadable picture shows nothing but can still be sent: the chat decides); closing drops
// it.
//
//   CClipImageWnd preview(path, accountImageFolder, chatWindow);
//   connect(&preview, &CClipImageWnd::pictureReady, chat, &Chat::sendPicture);
//   preview.exec();
class CClipImageWnd : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    enum Result { Dropped = 0, Sent = 1 };

    CClipImageWnd(QString path, QString thumbFolder, QWidget *owner = nullptr);

    const kelo::capture::ClipPreview &preview() const { return m_preview; }

signals:
    void pictureReady(const QString &path);

protected:
    QString layoutName() const override { return QStringLiteral("Clip_Image_Wnd"); }
    void initWindow() override;

private:
    void showPicture();

    QString m_path;
    QString m_thumbFolder;
    kelo::capture::ClipPreview m_preview;
};
