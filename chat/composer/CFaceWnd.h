#pragma once

#include <QWidget>

#include <string>

class QButtonGroup;
class QStackedWidget;

namespace kelo::chat {

// The face window: a tab of the emoticon catalogue (a click hands the tag on) and one tab per local sticker
// set (a click hands the sticker's JSON on, to be sent at once). A pop-up: it hides when it loses activation
// and after every choice, and on Esc. From the keyboard each page of tiles and the row of tabs is one Tab stop:
// the arrow keys move between tiles, Enter or Space chooses one.
class CFaceWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kSize {440, 275};

    explicit CFaceWnd(QWidget *parent = nullptr);

    // Shows the window 220 pixels left of and 275 pixels above the button's top-left corner.
    void showBeside(const QWidget *button);
    int tabCount() const;
    void selectTab(int tab);

signals:
    void emoticonChosen(const QString &tag);
    void stickerChosen(const std::string &stickerJson);

private:
    void focusTiles();
    void addTab(QWidget *page, const QString &iconFile, const QString &tip);
    QWidget *emoticonPage();
    QWidget *stickerPage(const QString &set, const QStringList &stickers);

    QStackedWidget *m_pages = nullptr;
    QButtonGroup *m_tabs = nullptr;
    QWidget *m_tabRow = nullptr;
};

} // namespace kelo::chat
