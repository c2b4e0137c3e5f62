#include "main/CMainMenuWnd.h"

#include <QPushButton>

CMainMenuWnd::CMainMenuWnd(QWidget *owner)
    : SkinWindow(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setKind(Kind::Popup);
}

void CMainMenuWnd::initWindow()
{
    for (QPushButton *item : body()->findChildren<QPushButton *>()) {
        if (!item->objectName().startsWith(QLatin1String("menu_")))
            continue;
        const QString name = item->objectName();
        onClick(name, [this, name] {
            close();
            emit itemClicked(name);
        });
    }
}

void CMainMenuWnd::popupAt(const QPoint &globalPos)
{
    if (!create())
        return;
    move(globalPos);
    show();
}
