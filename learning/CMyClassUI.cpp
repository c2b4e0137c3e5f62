/*
 * The class panel asks the client API for the signed-in user's classes and turns the reply into a
 * ClassListOutcome. That outcome picks one of four panels and sets the "more" button and the tip
 * overlay. The panel keeps the class list and the current class, and changes the current class
 * from a drop-down menu it owns. It also hosts the course-list and materials views handed to it.
 * Replies come back on a service callback and are posted to this object, and a serial number keeps
 * only the newest.
 */
#include "learning/CMyClassUI.h"

#include "learning/CClassMenuWnd.h"
#include "learning/model/AppSetSettings.h"
#include "platform/base/Log.h"
#include "platform/base/UiThread.h"
#include "platform/ui/PlainText.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/ServiceRequest.h"

#include <QLabel>
#include <QLayout>
#include <QButtonGroup>
#include <QPushButton>
#include <QStackedWidget>

using kelo::learning::ClassListOutcome;
using kelo::learning::ClassModel;
using kelo::learning::ClassPanel;

namespace {

// showPanel indexes these by ClassPanel's value, so the order must match that enum's order.
const QString kPanelNames[] = {QStringLiteral("hor_class_content"), QStringLiteral("ver_class_vipinfo"),
                               QStringLiteral("ver_norclass"), QStringLiteral("ver_no_internet")};

} // namespace

CMyClassUI::CMyClassUI(QWidget *parent)
    : SkinView(parent)
{
}

CMyClassUI::~CMyClassUI()
{
    // A request still in flight is cancelled. The menu is deleted through its guarded pointer,
    // which is already null once the menu has closed and been deleted.
    if (m_request)
        kelo::service::cancel(m_request);
    delete m_menu.data();
}

void CMyClassUI::initView()
{
    onClick(QStringLiteral("btn_ref_class"), [this] { loadClasses(); });
    onClick(QStringLiteral("btn_vip_ref"), [this] { loadClasses(); });
    onClick(QStringLiteral("btn_more_class"), [this] { openClassMenu(); });
    onClick(QStringLiteral("btn_iknow"), [this] { dismissTip(); });
    onClick(QStringLiteral("btn_vip_go"), [this] { openVipPage(); });
    if (auto *name = find<QLabel>(QStringLiteral("lab_class_name")))
        name->setTextFormat(Qt::PlainText);
    showPanel(std::nullopt, false, false); // until the first reply
    loadClasses();
}

void CMyClassUI::loadClasses()
{
    const std::string userId = kelo::CUserManager::instance().user().userId;
    // Without a user id no request is made, and the refresh button keeps its state.
    if (userId.empty()) {
        KLOG_INFO << "loadClasses: nobody is signed in";
        return;
    }
    if (m_request)
        kelo::service::cancel(m_request);
    if (auto *refresh = find<QPushButton>(QStringLiteral("btn_ref_class")))
        refresh->setEnabled(false);
    // Each load gets a new serial, and a reply whose serial is no longer the latest is dropped.
    // For example, two refresh clicks give serials 3 and 4, and a late reply for 3 is ignored.
    const quint64 serial = ++m_requestSerial;
    const std::string path = "class/classList?userId=" + userId;
    QPointer<CMyClassUI> self(this);
    m_request = kelo::service::send(kelo::service::clientApiCall(path, [self, serial](const kelo::http::HttpReply &reply) {
        // A failed reply is passed on as an empty body, so the reader gets the same input for a
        // transport failure as for an empty answer.
        kelo::postTo(self, [self, serial, body = reply.succeeded() ? reply.body : std::string()] {
            if (serial != self->m_requestSerial) {
                KLOG_INFO << "class list reply of an earlier request dropped";
                return;
            }
            // Clearing the id marks that no request is in flight, so the destructor and the next
            // load do not cancel a finished one.
            self->m_request = 0;
            self->OnPostLoadClassesHandle(body);
        });
    }));
}

void CMyClassUI::OnPostLoadClassesHandle(const std::string &body)
{
    KLOG_DEBUG << "loadClasses reply:[" << body << "]";
    if (auto *refresh = find<QPushButton>(QStringLiteral("btn_ref_class")))
        refresh->setEnabled(true);
    // The saved show-tip setting goes to the reader along with the body.
    apply(kelo::learning::readClassListReply(body, kelo::learning::AppSetSettings::instance().showTip()));
}

void CMyClassUI::apply(const ClassListOutcome &outcome)
{
    // An outcome that does not change the view leaves the panels, the classes and the current
    // class as they were.
    if (!outcome.changesView)
        return;
    showPanel(outcome.panel, outcome.moreButton, outcome.tip);
    if (outcome.panel == ClassPanel::VipInfo) {
        if (auto *vip = find<QPushButton>(QStringLiteral("btn_vip_go")))
            vip->setProperty("userData", outcome.vipSkuCode);
    }
    // Classes are replaced only when the outcome says so. front() requires m_classes to be
    // non-empty whenever makesFirstCurrent is set.
    if (outcome.replacesClasses)
        m_classes = outcome.classes;
    if (outcome.makesFirstCurrent)
        SetCurrentClass(QString::number(m_classes.front().classStudentId));
}

// Every reply that changes the view sets all four panels, the "more" button and the tip.
void CMyClassUI::showPanel(std::optional<ClassPanel> panel, bool moreButton, bool tip)
{
    // A panel is visible only when its index equals the panel's value, so nullopt hides all four.
    for (int i = 0; i < 4; ++i) {
        if (auto *widget = find<QWidget>(kPanelNames[i]))
            widget->setVisible(panel && i == int(*panel));
    }
    if (auto *more = find<QWidget>(QStringLiteral("btn_more_class")))
        more->setVisible(moreButton);
    if (auto *overlay = find<QWidget>(QStringLiteral("ver_tip")))
        overlay->setVisible(tip);
}

bool CMyClassUI::SetCurrentClass(const QString &classStudentId)
{
    const auto found = std::find_if(m_classes.begin(), m_classes.end(), [&](const ClassModel &klass) {
        // Ids are compared as decimal text, so the menu's userData string finds the class with
        // that number.
        return QString::number(klass.classStudentId).compare(classStudentId, Qt::CaseInsensitive) == 0;
    });
    // An unknown id leaves the current class and the label unchanged and emits nothing.
    if (found == m_classes.end()) {
        KLOG_INFO << "Not Found classStudentId:[" << classStudentId << "]";
        return false;
    }
    KLOG_INFO << "classNo:[" << found->classNo << "] classId:[" << found->classId << "] classStudentId:["
              << found->classStudentId << "]";
    m_current = *found;
    if (auto *name = find<QLabel>(QStringLiteral("lab_class_name"))) {
        name->setText(m_current.displayName());
        name->setToolTip(kelo::ui::plainToolTip(QString::fromStdString(m_current.classTypeName)));
    }
    emit currentClassChanged(m_current);
    return true;
}

void CMyClassUI::chooseClass(const QString &classStudentId, int sku)
{
    // The subject is picked by sku before the class becomes current, so it is already set when
    // currentClassChanged is emitted.
    kelo::CUserManager::instance().pickSubject(sku);
    SetCurrentClass(classStudentId);
}

void CMyClassUI::setCoursesLoading(bool loading)
{
    // While courses load, the menu button is disabled and the refresh button is hidden.
    if (auto *more = findOptional<QWidget>(QStringLiteral("btn_more_class")))
        more->setEnabled(!loading);
    if (auto *refresh = findOptional<QWidget>(QStringLiteral("btn_ref_class")))
        refresh->setVisible(!loading);
}

// Only the stored copy of the current class changes. No signal is emitted, and the entry in
// m_classes keeps its old values.
void CMyClassUI::setInstalment(int classFenqiIndex, const QString &payUrl)
{
    m_current.classFenqiIndex = classFenqiIndex;
    m_current.payUrl = payUrl.toStdString();
}

void CMyClassUI::setCourseList(QWidget *courseList)
{
    auto *content = find<QWidget>(QStringLiteral("hor_class_content"));
    if (!content || !courseList)
        return;
    // The placeholder and any earlier course list are deleted, so the content area holds one
    // course list at a time.
    delete findOptional<QWidget>(QStringLiteral("lab_course_placeholder"));
    delete m_courseList;
    m_courseList = courseList;
    content->layout()->addWidget(courseList);
    attachControls(courseList);
}

// The course list and the materials become the two pages of "tab_class_course", chosen by two options in the
// header.
void CMyClassUI::setMaterials(QWidget *materials)
{
    auto *content = find<QWidget>(QStringLiteral("hor_class_content"));
    auto *header = find<QWidget>(QStringLiteral("hor_class_header"));
    // A course list must be set first, because the materials become the second page next to it.
    if (!content || !header || !materials || !m_courseList)
        return;
    auto *pages = new QStackedWidget(content);
    pages->setObjectName(QStringLiteral("tab_class_course"));
    // replaceWidget returns the layout item that held the course list. Deleting that item leaves
    // the widget alive, and the stack then takes it as page 0.
    delete content->layout()->replaceWidget(m_courseList, pages);
    pages->addWidget(m_courseList);
    pages->addWidget(materials);
    auto *options = new QButtonGroup(header);
    const QString texts[] = {tr("课程"), tr("资料")};
    const QString names[] = {QStringLiteral("opn_class_courses"), QStringLiteral("opn_class_data")};
    auto *row = static_cast<QBoxLayout *>(header->layout());
    // Option ids equal page indexes, so idClicked feeds the stack index directly. Page 0, the
    // courses, starts checked.
    for (int page = 0; page < 2; ++page) {
        auto *option = new QPushButton(texts[page], header);
        option->setObjectName(names[page]);
        option->setCheckable(true);
        option->setChecked(page == 0);
        option->setCursor(Qt::PointingHandCursor);
        option->setFocusPolicy(Qt::TabFocus); // the keyboard's, not the click's
        option->setProperty("skin", QStringLiteral("option"));
        options->addButton(option, page);
        // Each option is inserted before the header's last two items. The second insert lands
        // after the first, so the options keep their order.
        row->insertWidget(row->count() - 2, option);
    }
    connect(options, &QButtonGroup::idClicked, pages, &QStackedWidget::setCurrentIndex);
    if (auto *more = findOptional<QWidget>(QStringLiteral("btn_more_class"))) { // Tab reads the header left to right
        QWidget::setTabOrder(more, options->button(0));
        QWidget::setTabOrder(options->button(0), options->button(1));
    }
}

CClassMenuWnd *CMyClassUI::classMenu() const
{
    return m_menu;
}

void CMyClassUI::openClassMenu()
{
    auto *button = find<QWidget>(QStringLiteral("btn_more_class"));
    if (!button)
        return;
    // Any earlier menu is deleted first, so at most one exists. The new menu opens just below the
    // button's bottom-left corner.
    delete m_menu.data();
    m_menu = new CClassMenuWnd(window());
    connect(m_menu, &CClassMenuWnd::classChosen, this, &CMyClassUI::chooseClass);
    m_menu->popupAt(m_classes, button->mapToGlobal(QPoint(0, button->height())));
}

void CMyClassUI::openVipPage()
{
    auto *vip = find<QPushButton>(QStringLiteral("btn_vip_go"));
    const QString skuCode = vip ? vip->property("userData").toString() : QString();
    // Nothing opens until a VIP reply has stored a sku code on the button.
    if (skuCode.isEmpty())
        return;
    const QString web = QString::fromStdString(kelo::CUserManager::instance().user().webDomainPath);
    // For a sku of 12 this opens the user's web domain path followed by "/class/into/12?id=", with
    // nothing after "id=".
    kelo::CSessionManager::instance().SafeOpenUrl(web + QStringLiteral("/class/into/") + skuCode
                                                  + QStringLiteral("?id="));
}

void CMyClassUI::dismissTip()
{
    if (auto *overlay = find<QWidget>(QStringLiteral("ver_tip")))
        overlay->hide();
    // The choice is saved in the app settings, which the next class-list load reads again.
    kelo::learning::AppSetSettings::instance().setShowTip(false);
}
