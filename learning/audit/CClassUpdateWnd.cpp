/*
 * Offers the upgrade options of a class and opens the chosen one's pay page. initWindow requests
 * the list. showUpgrades keeps it in m_upgrades, builds one radio line per entry and checks the
 * first. choose records the index and shows that price. The upgrade button reads m_upgrades at
 * that index and closes with 1.
 */
#include "learning/audit/CClassUpdateWnd.h"

#include "learning/ReplyOnUiThread.h"
#include "platform/base/Log.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/ServiceReply.h"
#include "service/ServiceRequest.h"

#include "platform/ui/SkinPalette.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace kelo {

CClassUpdateWnd::CClassUpdateWnd(int classId, QWidget *owner)
    : SkinWindow(owner)
    , m_classId(classId)
{
    setKind(Kind::Tool);
}

void CClassUpdateWnd::initWindow()
{
    onClick(QStringLiteral("btn_close"), [this] { done(0); });
    onClick(QStringLiteral("btn_cancel"), [this] { done(0); });
    onClick(QStringLiteral("btn_upgrade"), [this] {
        // While no option is chosen or the chosen upgrade has no pay page, the click does nothing
        // and the window stays open.
        if (m_choice < 0 || m_upgrades[size_t(m_choice)].classPayUrl.isEmpty())
            return;
        CSessionManager::instance().SafeOpenUrl(m_upgrades[size_t(m_choice)].classPayUrl);
        done(1);
    });
    const std::string path = "class/classUpgrade?userId=" + CUserManager::instance().user().userId + "&classId="
        + std::to_string(m_classId);
    KLOG_INFO << "url:[" << path << "]";
    service::send(service::clientApiCall(path, bodyOnUiThread(this, [this](const std::string &body) { showUpgrades(body); })));
}

void CClassUpdateWnd::showUpgrades(const std::string &body)
{
    auto upgrades = body.empty() ? std::nullopt : readClassUpgrades(body);
    find(QStringLiteral("ver_has_class"))->setVisible(upgrades.has_value());
    find(QStringLiteral("ver_no_class"))->setVisible(!upgrades);
    if (!upgrades) {
        if (noServiceAnswer(body)) // not "no upgrade": the list did not arrive
            find<QLabel>(QStringLiteral("lab_no_class"))->setText(tr("网络不给力，请稍后重试"));
        return;
    }
    // Kept for the window's lifetime because the radio ids index into it for the price and the pay
    // URL.
    m_upgrades = std::move(*upgrades);
    QWidget *box = find(QStringLiteral("ver_class_update"));
    auto *group = new QButtonGroup(box);
    for (size_t i = 0; i < m_upgrades.size(); ++i) {
        auto *line = new QWidget(box);
        line->setFixedHeight(30);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *option = new QRadioButton(line);
        option->setObjectName(QStringLiteral("op_classupgrade"));
        option->setFixedSize(30, 30);
        option->setFocusPolicy(Qt::NoFocus);
        auto *title = new QLabel(line);
        title->setTextFormat(Qt::PlainText);
        ui::skin::setStyleSheet(title, QStringLiteral("color: @textMuted;"));
        // Titles wider than 320 pixels end in an ellipsis; the tooltip keeps the full text.
        title->setText(title->fontMetrics().elidedText(m_upgrades[i].classTitle, Qt::ElideRight, 320));
        title->setToolTip(m_upgrades[i].classTitle);
        layout->addWidget(title, 1, Qt::AlignVCenter | Qt::AlignLeft);
        layout->addWidget(option);
        // The button id is the upgrade's index: the third line has id 2, and choose(2) reads
        // m_upgrades[2].
        group->addButton(option, int(i));
        box->layout()->addWidget(line);
    }
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            choose(id);
    });
    // The connection above is made first, so this check runs choose(0) and shows the first price
    // at once.
    group->button(0)->setChecked(true);
}

void CClassUpdateWnd::choose(int index)
{
    m_choice = index;
    find<QLabel>(QStringLiteral("lab_pirce"))->setText(priceText(m_upgrades[size_t(index)].classPrice));
}

} // namespace kelo
