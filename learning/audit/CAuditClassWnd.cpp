/*
 * Shows the classes the student may sit in on instead of the given class and returns the one
 * chosen. initWindow wires the buttons and sends one request for the audit list, whose body comes
 * back on the UI thread to showClasses. showClasses shows either the filled list or the no-class
 * panel. The audit button closes with 1 only when a row is selected, storing that row's class id.
 */
#include "learning/audit/CAuditClassWnd.h"

#include "learning/ReplyOnUiThread.h"
#include "service/CUserManager.h"
#include "service/ServiceReply.h"
#include "service/ServiceRequest.h"

#include <QLabel>
#include <QListWidget>

namespace kelo {

namespace {

void setLabel(QWidget *row, const char *name, const QString &text, bool tip)
{
    // A missing label is skipped; with tip set the text also becomes the tooltip.
    if (auto *label = row->findChild<QLabel *>(QString::fromLatin1(name))) {
        label->setText(text);
        if (tip)
            label->setToolTip(text);
    }
}

} // namespace

CAuditClassWnd::CAuditClassWnd(int classId, QWidget *owner)
    : SkinWindow(owner)
    , m_classId(classId)
{
    setKind(Kind::Tool);
}

void CAuditClassWnd::initWindow()
{
    onClick(QStringLiteral("btn_close"), [this] { done(0); });
    onClick(QStringLiteral("btn_cancel"), [this] { done(0); });
    onClick(QStringLiteral("btn_audit"), [this] {
        QListWidgetItem *item = find<QListWidget>(QStringLiteral("list_audit"))->currentItem();
        if (!item)
            return;
        // showClasses stored the class id in the item's UserRole.
        m_chosen = item->data(Qt::UserRole).toInt();
        done(1);
    });
    service::send(service::clientApiCall("class/auditClass?userId=" + CUserManager::instance().user().userId
                                             + "&classId=" + std::to_string(m_classId),
                                         bodyOnUiThread(this, [this](const std::string &body) { showClasses(body); })));
}

void CAuditClassWnd::showClasses(const std::string &body)
{
    // A failed request yields an empty body and so the same no-class panel as a reply that cannot
    // be read as a list.
    const auto classes = body.empty() ? std::nullopt : readAuditClasses(body);
    find(QStringLiteral("ver_has_class"))->setVisible(classes.has_value());
    find(QStringLiteral("ver_no_class"))->setVisible(!classes);
    if (!classes) {
        if (noServiceAnswer(body)) // not "no class": the list did not arrive
            find<QLabel>(QStringLiteral("lab_no_class"))->setText(tr("网络不给力，请稍后重试"));
        return;
    }
    auto *list = find<QListWidget>(QStringLiteral("list_audit"));
    for (const AuditClassModel &audit : *classes) {
        auto *item = new QListWidgetItem(list);
        item->setData(Qt::UserRole, audit.classId);
        item->setSizeHint(QSize(0, 36));
        // Each class gets a 36-pixel item carrying its id, filled from the "Class_Audit_Item"
        // layout.
        QWidget *row = loadItem(QStringLiteral("Class_Audit_Item"), list);
        if (!row)
            continue;
        setLabel(row, "lab_audit_name", audit.classNo, true);
        setLabel(row, "lab_audit_chapter", auditProgressText(audit), false);
        setLabel(row, "lab_audit_teacher", audit.teacherName, true);
        setLabel(row, "lab_audit_time", auditTimeText(audit), false);
        list->setItemWidget(item, row);
    }
}

} // namespace kelo
