#pragma once

#include "learning/model/ClassListReply.h"
#include "learning/model/ClassModel.h"
#include "platform/http/HttpTool.h"
#include "platform/ui/SkinView.h"

#include <QPointer>

#include <optional>
#include <vector>

class CClassMenuWnd;

// The class view of the class window ("Class_ClassUI"): the student's classes, the current class and the
// four panels of which exactly one is visible (the current class's content, no VIP right, no class, no
// network), the tip overlay, the class menu. The class list is requested as soon as the view is built; only
// the reply of the latest request is applied.
//
// The content panel "hor_class_content" hosts the course list of the current class:
//
//   classView->setCourseList(courseList);        // takes the widget into the panel
//   connect(classView, &CMyClassUI::currentClassChanged, courseList, [](const ClassModel &c) { … });
//
// currentClassChanged is emitted whenever a class becomes current (after a class-list reply, from the menu);
// that is the moment the course list loads the courses of (classId, classStudentId).
class CMyClassUI : public kelo::ui::SkinView
{
    Q_OBJECT
public:
    explicit CMyClassUI(QWidget *parent = nullptr);
    ~CMyClassUI() override;

    // Requests "class/classList?userId=" + userId; the refresh button waits for the reply.
    void loadClasses();
    // A class-list reply's body, on the UI thread: the panels, the class list, the current class.
    void OnPostLoadClassesHandle(const std::string &body);
    // Makes the class whose classStudentId (in decimal, compared without case) equals the text current;
    // false (logged, nothing changed) when there is none.
    bool SetCurrentClass(const QString &classStudentId);
    // A class chosen in the menu: the session's sku follows a tag of 1 or more, then the class becomes current.
    void chooseClass(const QString &classStudentId, int sku);

    // The course list shown in the content panel (replaces the placeholder; the view takes ownership).
    void setCourseList(QWidget *courseList);
    QWidget *courseList() const { return m_courseList; }
    // The materials as the second page beside the course list (after setCourseList; the view takes ownership).
    void setMaterials(QWidget *materials);

    // While the course list of the current class loads: the class menu waits and the refresh button hides.
    void setCoursesLoading(bool loading);
    // The current class's instalment state and pay page, as its course list says.
    void setInstalment(int classFenqiIndex, const QString &payUrl);

    const std::vector<kelo::learning::ClassModel> &classes() const { return m_classes; }
    const kelo::learning::ClassModel &currentClass() const { return m_current; }
    CClassMenuWnd *classMenu() const; // while it is open

signals:
    void currentClassChanged(const kelo::learning::ClassModel &klass);

protected:
    QString layoutName() const override { return QStringLiteral("Class_ClassUI"); }
    void initView() override;

private:
    void apply(const kelo::learning::ClassListOutcome &outcome);
    void showPanel(std::optional<kelo::learning::ClassPanel> panel, bool moreButton, bool tip);
    void openClassMenu();
    void openVipPage();
    void dismissTip();

    std::vector<kelo::learning::ClassModel> m_classes;
    kelo::learning::ClassModel m_current;
    QPointer<CClassMenuWnd> m_menu;
    QWidget *m_courseList = nullptr;
    quint64 m_requestSerial = 0; // of the latest class-list request; older replies are dropped
    kelo::http::RequestId m_request = 0;
};
