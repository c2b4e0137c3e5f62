/*
 * A popup menu lists the student's classes as one push button each, sized by ClassMenuGeometry
 * from the class count. initWindow finds the scroll area and the item container in the loaded
 * layout. setClasses then sizes the scroll area, adds the buttons and ties them to a keyboard
 * grid. popupAt fills, moves and shows the window and focuses the first item.
 */
#include "learning/CClassMenuWnd.h"

#include "learning/model/ClassMenu.h"
#include "platform/ui/KeyboardReach.h"
#include "platform/ui/PlainText.h"

#include <QAbstractButton>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>

using kelo::learning::ClassMenuGeometry;

CClassMenuWnd::CClassMenuWnd(QWidget *owner)
    : SkinWindow(owner)
{
    // Closing deletes the window, so every choice or dismissal ends this instance and its owner
    // should hold it by a guarded pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setKind(Kind::Popup);
}

void CClassMenuWnd::initWindow()
{
    m_scroll = find<QScrollArea>(QStringLiteral("list_class"));
    if (m_scroll)
        m_scroll->setFocusPolicy(Qt::NoFocus); // its classes are the stop
    m_items = find<QWidget>(QStringLiteral("ver_class_items"));
}

void CClassMenuWnd::popupAt(const std::vector<kelo::learning::ClassModel> &classes, const QPoint &globalPos)
{
    setClasses(classes);
    move(globalPos);
    show();
    if (auto *items = m_items ? m_items->findChild<kelo::ui::ArrowKeyGrid *>() : nullptr)
        items->focusButton(0); // Up and Down go through the classes, Enter chooses one, Esc closes
}

void CClassMenuWnd::setClasses(const std::vector<kelo::learning::ClassModel> &classes)
{
    // Nothing is added when the layout could not be created or either named widget is missing.
    if (!create() || !m_scroll || !m_items)
        return;
    const ClassMenuGeometry geometry = ClassMenuGeometry::forItems(int(classes.size()));
    m_scroll->setVerticalScrollBarPolicy(geometry.scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedSize(ClassMenuGeometry::kWidth, geometry.height);
    adjustSize();
    std::vector<QAbstractButton *> items;
    for (const kelo::learning::ClassModel &klass : classes) {
        auto *item = new QPushButton(klass.displayName(), m_items);
        item->setObjectName(QStringLiteral("class_name_menu"));
        item->setToolTip(kelo::ui::plainToolTip(klass.displayName()));
        item->setProperty("userData", QString::number(klass.classStudentId));
        item->setProperty("tag", klass.classSku);
        item->setFixedHeight(ClassMenuGeometry::kItemHeight); // as wide as the list (less a scroll bar)
        item->setCursor(Qt::PointingHandCursor);
        m_items->layout()->addWidget(item);
        items.push_back(item);
        // The id is taken from the property set above, so the signal carries the same decimal text
        // the item holds. With delete-on-close, close only schedules the deletion, so the emit
        // after it still runs on a live object.
        connect(item, &QPushButton::clicked, this, [this, id = item->property("userData").toString(),
                                                     sku = klass.classSku] {
            close();
            emit classChosen(id, sku);
        });
    }
    // The grid takes every item in list order and is a child of the item container, which is where
    // popupAt finds it.
    new kelo::ui::ArrowKeyGrid(items, 1, m_items);
}
