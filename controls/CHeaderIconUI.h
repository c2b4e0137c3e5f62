#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <optional>

// The round avatar (layout tag "KeloHeaderUI"): the picture clipped to the inscribed circle with a 1-pixel
// ring. The picture is a local file when one exists at that path; otherwise the default group avatar when the
// name is "Default_team_header.png", else the default avatar.
class CHeaderIconUI : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString bkimage READ bkImage WRITE SetBkImage)
    Q_PROPERTY(QString bordercolor READ borderColorText WRITE setBorderColorText)
public:
    static inline const QString defaultAvatar = QStringLiteral("Default_header.png");
    static inline const QString defaultTeamAvatar = QStringLiteral("Default_team_header.png");

    explicit CHeaderIconUI(QWidget *parent = nullptr);

    void SetBkImage(const QString &image);
    QString bkImage() const { return m_image; }

    QColor borderColor() const { return m_border; }
    void setBorderColor(const QColor &color);
    // "[blanks][#]AARRGGBB"; an unreadable text leaves the colour as it was.
    void setBorderColorText(const QString &text);
    QString borderColorText() const { return m_border.name(QColor::HexArgb); }
    static std::optional<QColor> parseColor(const QString &text);

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap currentPicture() const;

    QString m_image = defaultAvatar;
    QColor m_border = QColor(255, 255, 255, 255);
    QPixmap m_filePicture; // the loaded local file of m_image, if any
};
