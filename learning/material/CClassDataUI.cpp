/*
 * Builds the class materials page: a bar of four checkable type buttons above a list widget, with
 * a no-internet panel that takes the list's place. Checking a type calls loadClassData for the
 * class given by m_classId, and the reply comes back on the UI thread to showReply. showReply
 * drops the reply unless its selection still equals m_selection, then appends rows through
 * PagedRows and adds or hides the "more" row. A "more" click raises m_page and loads the next page
 * without clearing. m_records keeps every shown record in row order, so the index a download
 * button captures finds its record in download().
 */
#include "learning/material/CClassDataUI.h"

#include "download/CDownManager.h"
#include "learning/DownloadFiles.h"
#include "learning/PagedRows.h"
#include "learning/ReplyOnUiThread.h"
#include "learning/model/MoreRow.h"
#include "platform/base/Log.h"
#include "platform/ui/ClickDebounce.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/ServiceReply.h"
#include "service/ServiceRequest.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using kelo::learning::MaterialRecord;
using kelo::learning::MaterialSelection;

namespace {

// Height handed to PagedRows::insertRow for every material row.
constexpr int kRowHeight = 41;

// Style sheet for a borderless button with three skin images: normal, hover and pressed, filled
// into %1, %2 and %3 in that order.
QString buttonStyle(const QString &normal, const QString &hot, const QString &pushed)
{
    return QStringLiteral("QPushButton { border: none; image: url(:/skin/img/%1); }"
                          "QPushButton:hover { image: url(:/skin/img/%2); }"
                          "QPushButton:pressed { image: url(:/skin/img/%3); }")
        .arg(normal, hot, pushed);
}

// Qt::PlainText keeps any markup in a server string from being rendered; the object name lets the
// skin style each label.
QLabel *plainLabel(const QString &name, const std::string &text)
{
    auto *label = new QLabel(QString::fromStdString(text));
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CClassDataUI::CClassDataUI(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ver_class_data"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildOptions());
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("list_data"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_list, 1);
    // The panel sits in the same layout with the same stretch as the list, and showReply shows one
    // of the two.
    m_noInternet = kelo::learning::messagePanel(QStringLiteral("ver_data_no_internet"),
                                                QStringLiteral("Class_ClassUI_NoNet.png"),
                                                tr("网络不给力，请稍后重试"));
    m_noInternet->hide();
    layout->addWidget(m_noInternet, 1);
    // PagedRows takes the finished list, so it is created last; the string names its "more" row.
    m_rows = std::make_unique<kelo::learning::PagedRows>(m_list, QStringLiteral("hor_class_more"));
}

CClassDataUI::~CClassDataUI() = default;

QWidget *CClassDataUI::buildOptions()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("hor_data_types"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 6, 20, 6);
    m_types = new QButtonGroup(this);
    const std::pair<const char *, QString> options[] = {{"opn_learn_jiangyi", tr("讲义")},
                                                        {"opn_learn_jiaofu", tr("教辅")},
                                                        {"opn_learn_shipin", tr("视频")},
                                                        {"opn_learn_jiaocai", tr("教材")}};
    // Ids start at 1 in the order of options, so they match MaterialType (Handout 1 to Textbook 4)
    // and are sent as dataType.
    int type = 1;
    for (const auto &[name, text] : options) {
        auto *option = new QPushButton(text);
        option->setObjectName(QString::fromLatin1(name));
        option->setCheckable(true);
        option->setFixedWidth(80);
        option->setCursor(Qt::PointingHandCursor);
        option->setProperty("skin", QStringLiteral("option"));
        m_types->addButton(option, type++);
        row->addWidget(option);
    }
    row->addStretch(1);
    // idToggled fires for the button losing its check as well as for the one gaining it, and only
    // the latter loads; with no class source nothing loads, and fresh=true clears list, page and
    // records first.
    connect(m_types, &QButtonGroup::idToggled, this, [this](int dataType, bool checked) {
        if (checked && m_classId)
            loadClassData(m_classId(), dataType, true);
    });
    return bar;
}

void CClassDataUI::classChanged()
{
    m_page = 0;
    m_list->clear();
    m_records.clear();
    // A cleared selection makes any reply still in flight for the old class fail the comparison in
    // showReply, so it is dropped.
    m_selection = {};
    if (QAbstractButton *checked = m_types->checkedButton()) {
        // An exclusive group will not let its checked button be unchecked, so exclusivity is
        // lifted around setChecked(false); the toggle this emits has checked false and loads
        // nothing.
        m_types->setExclusive(false);
        checked->setChecked(false);
        m_types->setExclusive(true);
    }
}

void CClassDataUI::loadClassData(int classId, int dataType, bool fresh)
{
    // No request without a class or a signed-in user, and m_selection then keeps its old value.
    if (classId == 0 || kelo::CUserManager::instance().user().userId.empty())
        return;
    // A type choice passes true; a "more" click passes false, so rows accumulate and the already
    // raised m_page is kept.
    if (fresh) {
        m_list->clear();
        m_page = 0;
        m_records.clear();
    }
    // The selection is captured by value so the reply can be compared with whatever is current
    // when it arrives.
    const MaterialSelection selection {classId, dataType};
    m_selection = selection;
    const std::string path = kelo::learning::classDataListPath(kelo::CUserManager::instance().user().userId,
                                                               classId, dataType, m_page);
    kelo::service::send(kelo::service::clientApiCall(
        path, kelo::bodyOnUiThread(this, [this, selection](const std::string &body) {
            showReply(selection, body);
        })));
}

void CClassDataUI::showReply(const MaterialSelection &selection, const std::string &body)
{
    // Example: choose type 1, then type 3 before the first reply arrives; that reply carries
    // {class, 1} while m_selection is {class, 3}, so it is logged and dropped and the list stays
    // as it is.
    if (!(selection == m_selection)) {
        KLOG_INFO << "materials of class " << selection.classId << " type " << selection.dataType
                  << " dropped: no longer selected";
        emit lateReplyDropped();
        return;
    }
    const auto materials = kelo::learning::readMaterials(body);
    // The list gives way to the panel only when nothing could be read and noServiceAnswer says the
    // body brought no answer; an unreadable reply that did bring an answer leaves the list shown
    // and unchanged.
    const bool noAnswer = !materials && kelo::noServiceAnswer(body);
    m_list->setVisible(!noAnswer);
    m_noInternet->setVisible(noAnswer);
    if (!materials)
        return;
    const auto change = kelo::learning::moreRowChange(m_list->count() == 0, m_rows->lastRowIsMore(),
                                                      materials->size(), kelo::learning::kMaterialPageSize);
    if (change.add) {
        // The callback raises m_page before loading, so the request asks for the following page,
        // and it uses the captured selection rather than m_selection.
        m_rows->addMoreRow(QStringLiteral("btn_class_data_more"), [this, selection] {
            ++m_page;
            loadClassData(selection.classId, selection.dataType, false);
        });
    }
    if (change.hide)
        m_rows->hideMore();
    // Each record is appended before its row is built, so the index given to buildRow is its
    // position in m_records.
    for (const MaterialRecord &record : *materials) {
        m_records.push_back(record);
        m_rows->insertRow(buildRow(record, int(m_records.size()) - 1), kRowHeight);
    }
    // Reports this page's row count, 0 for an empty page.
    emit replyShown(int(materials->size()));
}

bool CClassDataUI::moreShown() const
{
    return m_rows->moreShown();
}

QWidget *CClassDataUI::buildRow(const MaterialRecord &record, int index)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("Class_Data_Item"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 0, 20, 0);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("con_data_type"));
    icon->setProperty("picture", record.iconName());
    // Scaled to fit 16 by 20 while keeping its aspect ratio.
    icon->setPixmap(kelo::ui::skin::pixmap(record.iconName())
                        .scaled(16, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *name = plainLabel(QStringLiteral("lab_data_name"), record.classDataTitle);
    name->setToolTip(kelo::ui::plainToolTip(name->text()));
    layout->addWidget(icon);
    layout->addWidget(name, 1);
    layout->addWidget(plainLabel(QStringLiteral("lab_data_size"), record.classDataSize));
    layout->addWidget(plainLabel(QStringLiteral("lab_data_time"), record.classDataUploadDate));
    auto *down = new QPushButton;
    down->setObjectName(QStringLiteral("btn_data_down"));
    down->setFixedSize(24, 24);
    down->setCursor(Qt::PointingHandCursor);
    // Three looks: no address gives a disabled button with one image for all states, a finished
    // download gives the open images, anything else the download images.
    const QString key = record.downParameter().key;
    if (record.classDataDownUrl.empty()) {
        down->setEnabled(false);
        down->setToolTip(tr("无法下载"));
        down->setStyleSheet(buttonStyle(QStringLiteral("Class_Data_Btn_Down_nor.png"),
                                        QStringLiteral("Class_Data_Btn_Down_nor.png"),
                                        QStringLiteral("Class_Data_Btn_Down_nor.png")));
    } else if (kelo::finishedDownloadFile(key)) {
        down->setToolTip(tr("打开资料"));
        down->setStyleSheet(buttonStyle(QStringLiteral("Class_Data_Btn_Down_Complate_nor.png"),
                                        QStringLiteral("Class_Data_Btn_Down_Complate_hot.png"),
                                        QStringLiteral("Class_Data_Btn_Down_Complate_hot.png")));
    } else {
        down->setToolTip(tr("立即下载"));
        down->setStyleSheet(buttonStyle(QStringLiteral("Class_Data_Btn_Down_nor.png"),
                                        QStringLiteral("Class_Data_Btn_Down_hot.png"),
                                        QStringLiteral("Class_Data_Btn_Down_puh.png")));
    }
    // The row's index is captured, not the record, and download() looks it up again when clicked.
    connect(down, &QPushButton::clicked, this, [this, down, index] {
        kelo::ui::holdOff(down);
        download(index);
    });
    layout->addWidget(down);
    return row;
}

void CClassDataUI::download(int row)
{
    // An index outside m_records does nothing.
    if (row < 0 || row >= int(m_records.size()))
        return;
    const kelo::DownParameter param = m_records[size_t(row)].downParameter();
    // A finished file with this record's key is opened instead of being fetched again.
    if (const auto file = kelo::finishedDownloadFile(param.key)) {
        kelo::CSessionManager::instance().openDocument(*file);
        return;
    }
    if (param.address.isEmpty())
        return;
    // File name, key and address come from downParameter; the remaining arguments are fixed.
    kelo::CDownManager::instance().AddDownTask(param.fileName, param.key, param.address, QString(), QString(),
                                               0, 0, 1, {});
}
