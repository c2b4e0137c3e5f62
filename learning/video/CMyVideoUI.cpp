/*
 * Shows the signed-in user's video courses as a grid of tiles, one SKU at a time, with a header to
 * refresh and switch SKUs. LoadVideoSkus fetches the SKU list; its reply picks a panel and then
 * loads the first stored SKU's videos through LoadVideosBySku, whose reply fills the grid unless
 * another SKU has been chosen meanwhile. A tile's cover comes from the per-user cache folder or is
 * downloaded once per file and handed to every tile waiting for it. A click or key on a tile asks
 * videoPlay whether to open the player or to show a message, which may offer a pay page.
 */
#include "learning/video/CMyVideoUI.h"

#include "controls/CMessageBoxWnd.h"
#include "learning/PagedRows.h"
#include "learning/ReplyOnUiThread.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/im/ImClient.h"
#include "platform/ui/KeyboardReach.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/Formats.h"
#include "service/ServiceReply.h"
#include "service/ServiceRequest.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QStyledItemDelegate>

using kelo::learning::VideoPanel;
using kelo::learning::VideoPlay;
using kelo::learning::VideoRecord;

namespace {

constexpr int kTileWidth = 268;
constexpr int kTileHeight = 175;
// The caption strip below the cover, so covers are drawn 268 by 143 (175 minus 32).
constexpr int kCaptionHeight = 32;
// PendingCoverRole holds the cache path a download will fill; CoverRole holds the path once the
// file is there.
enum Role { VideoIdRole = Qt::UserRole + 1, CoverRole, PendingCoverRole, BadgeRole, CaptionRole };

// A cover picture scaled to the tile once and kept in the pixmap cache.
QPixmap coverPixmap(const QString &path)
{
    // Keyed by path, so tiles sharing a cover share one scaled pixmap; the empty path caches the
    // default picture under the bare prefix.
    const QString key = QStringLiteral("kelo-cover:") + path;
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    const QPixmap source = path.isEmpty()
        ? kelo::ui::skin::pixmap(QStringLiteral("Class_VideoUI_Default_img.png"))
        : QPixmap(path);
    // IgnoreAspectRatio stretches every cover to exactly the cover area, whatever its shape.
    pixmap = source.scaled(kTileWidth, kTileHeight - kCaptionHeight, Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// A tile: the cover, the badge in its corner and the caption below; the whole tile is the button.
class VideoTileDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {kTileWidth, kTileHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect tile = option.rect;
        painter->save();
        painter->fillRect(tile, kelo::ui::skin::role(u"surface"));
        const QRect cover(tile.topLeft(), QSize(kTileWidth, kTileHeight - kCaptionHeight));
        // Every tile draws a cover: a tile without CoverRole passes the empty path and gets the
        // default picture.
        painter->drawPixmap(cover, coverPixmap(index.data(CoverRole).toString()));
        const QString badge = index.data(BadgeRole).toString();
        if (!badge.isEmpty()) {
            const QPixmap picture = kelo::ui::skin::pixmap(badge);
            // The badge's right edge meets the cover's, measured in logical pixels on high-DPI
            // skins.
            painter->drawPixmap(
                cover.topRight() - QPoint(picture.width() / int(picture.devicePixelRatio()), 0), picture);
        }
        // The hover shade covers only the picture, not the caption.
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(cover, QColor(0, 0, 0, 24));
        painter->setPen(kelo::ui::skin::role(u"text"));
        // The caption box is the strip below the cover, inset 10 pixels on each side.
        painter->drawText(tile.adjusted(10, kTileHeight - kCaptionHeight, -10, 0),
                          Qt::AlignVCenter | Qt::AlignLeft, index.data(CaptionRole).toString());
        if (option.state & QStyle::State_HasFocus)
            kelo::ui::drawFocusMark(*painter, tile);
        painter->restore();
    }
};

QPushButton *headerButton(const QString &name, const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus); // the keyboard's, not the click's
    button->setProperty("skin", QStringLiteral("secondary"));
    return button;
}

} // namespace

CMyVideoUI::CMyVideoUI(QWidget *parent, bool loadAtOnce)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ui_video"));
    // Covers are cached under the user's data folder; when it is empty, showVideos loads no covers
    // at all.
    m_coverFolder = kelo::CUserManager::instance().userDataDir();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildHeader()); // above the panels: the refresh button stays within reach
    m_videos = new QWidget;
    m_videos->setObjectName(QStringLiteral("ver_video"));
    auto *videos = new QVBoxLayout(m_videos);
    videos->setContentsMargins(0, 0, 0, 0);
    m_grid = new QListWidget;
    m_grid->setObjectName(QStringLiteral("til_video_list"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setUniformItemSizes(true);
    m_grid->setSpacing(5); // 10 pixels between tiles
    m_grid->setMouseTracking(true);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setItemDelegate(new VideoTileDelegate(m_grid));
    m_grid->setCursor(Qt::PointingHandCursor);
    // Clicks and activation keys both reach play by row, and rows match m_videoRecords because
    // showVideos adds one item per record in order.
    connect(m_grid, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { play(m_grid->row(item)); });
    kelo::ui::activateOnKeys(m_grid, [this](const QModelIndex &index) { play(index.row()); });
    videos->addWidget(m_grid, 1);
    layout->addWidget(m_videos, 1);
    // The two message panels share the layout with the video panel; showPanel keeps exactly one of
    // the three visible.
    m_noSku
        = kelo::learning::messagePanel(QStringLiteral("ver_norclass"),
                                       QStringLiteral("Class_ClassUI_NoClass.png"), tr("~你还没有视频课程~"));
    m_noInternet = kelo::learning::messagePanel(QStringLiteral("ver_no_internet"),
                                                QStringLiteral("Class_ClassUI_NoNet.png"),
                                                tr("网络不给力，请稍后点击“刷新”重试"));
    layout->addWidget(m_noSku, 1);
    layout->addWidget(m_noInternet, 1);
    m_noSku->hide();
    m_noInternet->hide();
    // With loadAtOnce false, nothing loads until the refresh button is clicked or LoadVideoSkus is
    // called.
    if (loadAtOnce)
        LoadVideoSkus();
}

QWidget *CMyVideoUI::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("hor_video_header"));
    header->setFixedHeight(56);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 20, 0);
    m_skuName = new QLabel;
    m_skuName->setObjectName(QStringLiteral("lab_sku_name"));
    // Plain text, so an SKU name holding markup is shown as written.
    m_skuName->setTextFormat(Qt::PlainText);
    m_moreSku = headerButton(QStringLiteral("btn_more_sku"), tr("更多SKU"));
    // Hidden until an SKU reply asks for it.
    m_moreSku->hide();
    m_refresh = headerButton(QStringLiteral("btn_ref_sku"), tr("刷新"));
    m_refreshing = new QLabel(tr("加载中…"));
    m_refreshing->setObjectName(QStringLiteral("nor_gif_refsku"));
    m_refreshing->hide();
    row->addWidget(m_skuName);
    row->addWidget(m_moreSku);
    row->addStretch(1);
    row->addWidget(m_refresh);
    row->addWidget(m_refreshing);
    connect(m_moreSku, &QPushButton::clicked, this, &CMyVideoUI::openSkuMenu);
    connect(m_refresh, &QPushButton::clicked, this, &CMyVideoUI::LoadVideoSkus);
    return header;
}

// Nothing is sent while nobody is signed in.
void CMyVideoUI::send(const std::string &path, std::function<void(const std::string &)> handler)
{
    // The handler is dropped along with the request, so callers that wait for a reply check
    // sign-in first, as LoadVideoSkus does before showing the spinner.
    if (kelo::CUserManager::instance().user().userId.empty()) {
        KLOG_INFO << "videos: nobody is signed in";
        return;
    }
    kelo::service::send(kelo::service::clientApiCall(path, kelo::bodyOnUiThread(this, std::move(handler))));
}

void CMyVideoUI::setRefreshing(bool refreshing)
{
    // The loading label takes the refresh button's place, so no second refresh can be clicked
    // while one is under way.
    m_refresh->setVisible(!refreshing);
    m_refreshing->setVisible(refreshing);
}

void CMyVideoUI::LoadVideoSkus()
{
    if (kelo::CUserManager::instance().user().userId.empty())
        return;
    setRefreshing(true);
    send(kelo::learning::videoSkuListPath(kelo::CUserManager::instance().user().userId),
         [this](const std::string &body) { OnPostLoadSkuListHandle(body); });
}

void CMyVideoUI::OnPostLoadSkuListHandle(const std::string &body)
{
    KLOG_DEBUG << "loadSkus reply:[" << body << "]";
    // The spinner stops for every reply, also one that readSkuReply rejects.
    setRefreshing(false);
    const auto reply = kelo::learning::readSkuReply(body);
    // No parsed reply: the panel, the SKUs and the grid stay as they are.
    if (!reply)
        return;
    showPanel(reply->panel);
    // On no network, the stored SKUs and the more button keep their state.
    if (reply->panel == VideoPanel::NoInternet)
        return;
    // Without replacesSkus the previous list stays, and its first SKU is loaded again below.
    if (reply->replacesSkus)
        m_skus = reply->skus;
    m_moreSku->setVisible(reply->moreSkuButton);
    if (!m_skus.empty())
        LoadVideosBySku(m_skus.front().skuCode);
}

void CMyVideoUI::showPanel(VideoPanel panel)
{
    m_videos->setVisible(panel == VideoPanel::Videos);
    m_noSku->setVisible(panel == VideoPanel::NoSku);
    m_noInternet->setVisible(panel == VideoPanel::NoInternet);
}

void CMyVideoUI::LoadVideosBySku(int sku)
{
    const auto entry
        = std::find_if(m_skus.begin(), m_skus.end(), [sku](const auto &s) { return s.skuCode == sku; });
    if (entry != m_skus.end())
        m_skuName->setText(QString::fromStdString(entry->skuName));
    m_currentSku = sku;
    // Grid and records are cleared before the request, so while it is outstanding the grid is
    // empty and play finds no row.
    m_grid->clear();
    m_videoRecords.clear();
    send(kelo::learning::videoListPath(kelo::CUserManager::instance().user().userId, sku),
         [this, sku](const std::string &body) {
             // Only the reply for the latest requested SKU is shown: choosing SKU 7 and then 9
             // drops a late reply for 7. Two requests for the same SKU are not told apart.
             if (sku != m_currentSku) {
                 KLOG_INFO << "videos of sku " << sku << " dropped: sku " << m_currentSku << " is shown";
                 return;
             }
             OnPostLoadVideoListHandle(body);
         });
}

void CMyVideoUI::OnPostLoadVideoListHandle(const std::string &body)
{
    if (kelo::noServiceAnswer(body)) { // an empty grid would read as a sku without videos
        showPanel(VideoPanel::NoInternet);
        return;
    }
    showVideos(kelo::learning::readVideoList(body));
}

void CMyVideoUI::showVideos(std::vector<VideoRecord> videos)
{
    // Cleared here as well, for a call that does not come through LoadVideosBySku.
    m_grid->clear();
    m_videoRecords = std::move(videos);
    // Repainting is held off while the items are added and resumes once at the end.
    m_grid->setUpdatesEnabled(false);
    for (const VideoRecord &video : m_videoRecords) {
        auto *item = new QListWidgetItem;
        item->setSizeHint(QSize(kTileWidth, kTileHeight));
        item->setData(VideoIdRole, video.videoId);
        item->setData(BadgeRole, video.badgeName());
        item->setData(CaptionRole, video.caption());
        item->setToolTip(kelo::ui::plainToolTip(QString::fromStdString(video.videoTitle)));
        m_grid->addItem(item);
        // Without a cover URL or a cache folder the tile keeps the default picture.
        if (video.videoCoverUrl.empty() || m_coverFolder.isEmpty())
            continue;
        // A cover already on disk is used at once; otherwise the tile waits under PendingCoverRole
        // for the file at its cache path.
        const QString cached = kelo::learning::cachedCover(m_coverFolder, video.videoCoverUrl);
        if (!cached.isEmpty()) {
            item->setData(CoverRole, cached);
        } else {
            const QString path = kelo::learning::coverCachePath(m_coverFolder, video.videoCoverUrl);
            item->setData(PendingCoverRole, path);
            fetchCover(video.videoCoverUrl, path);
        }
    }
    m_grid->setUpdatesEnabled(true);
    // The count includes tiles whose covers are still downloading.
    emit videosShown(int(m_videoRecords.size()));
}

// One download per file. The IM layer writes a ".part" file and renames it only when the download is
// complete; only a picture stays.
void CMyVideoUI::fetchCover(const std::string &url, const QString &path)
{
    // Keyed by file path: a second tile with the same cover only waits, and setCover later fills
    // both.
    if (m_fetching.contains(path))
        return;
    m_fetching.insert(path);
    // The download callback holds only a QPointer to this widget and hands the rest to postTo with
    // it.
    QPointer<CMyVideoUI> self(this);
    kelo::im::ImClient::instance().download(
        url, path.toStdString(), [self, path](int code, const std::string &) {
            kelo::postTo(self, [self, path, code] {
                // Removed before the checks, so a later showVideos can start this file again after
                // a failure.
                self->m_fetching.remove(path);
                // A failed download or a file that is not a picture is deleted, so no broken file
                // stays at the cache path.
                if (code != kelo::im::kResSuccess || !kelo::isPicture(path)) {
                    KLOG_INFO << "cover download failed code:[" << code << "]";
                    QFile::remove(path);
                    return;
                }
                self->setCover(path);
            });
        });
}

// Every tile waiting for this file gets it: the tiles of one video, and those of other videos with the same
// cover.
void CMyVideoUI::setCover(const QString &path)
{
    // Tiles are matched by their pending path, so tiles of a newer grid waiting for the same file
    // are filled as well.
    for (int row = 0; row < m_grid->count(); ++row) {
        QListWidgetItem *item = m_grid->item(row);
        if (item->data(PendingCoverRole).toString() == path)
            item->setData(CoverRole, path);
    }
    emit coverArrived(path);
}

QString CMyVideoUI::coverOf(int row) const
{
    const QListWidgetItem *item = m_grid->item(row);
    return item ? item->data(CoverRole).toString() : QString();
}

void CMyVideoUI::play(int row)
{
    // Rows outside the records, such as a stale index after the grid was cleared, are ignored.
    if (row < 0 || row >= int(m_videoRecords.size()))
        return;
    const VideoRecord &video = m_videoRecords[size_t(row)];
    const VideoPlay decision = kelo::learning::videoPlay(video);
    if (decision.kind == VideoPlay::Play) {
        // The player address is built from the deploy setting "hosts/videoPlay" and the video id.
        kelo::CSessionManager::instance().SafeOpenUrl(kelo::learning::videoPlayUrl(
            kelo::DeploySettings::current().value(QStringLiteral("hosts/videoPlay")), video.videoId));
        return;
    }
    const std::string payUrl = decision.payUrl;
    // A box that only informs has its one button; the offer to pay may be declined.
    const int answer = CMessageBoxWnd::ShowMessageBox(false, decision.text, decision.button, window(),
                                                      payUrl.empty() ? 4 : 1);
    // The pay page opens on any answer other than Cancelled, and only when there is a pay URL.
    if (answer != CMessageBoxWnd::Cancelled && !payUrl.empty())
        kelo::CSessionManager::instance().SafeOpenUrl(QString::fromStdString(payUrl));
}

void CMyVideoUI::openSkuMenu()
{
    if (m_skus.empty())
        return;
    // Each opening builds a fresh menu from the current SKUs, after deleting the previous one.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("Class_ClassUI_Class_List"));
    for (const auto &sku : m_skus) {
        const QString name = QString::fromStdString(sku.skuName);
        QAction *action
            = m_menu->addAction(QString(name).replace(QLatin1Char('&'), QLatin1String("&&"))); // no mnemonic
        action->setObjectName(QStringLiteral("sku_name_menu"));
        action->setToolTip(kelo::ui::plainToolTip(name));
        action->setData(sku.skuCode);
    }
    connect(m_menu, &QMenu::triggered, this, [this](QAction *action) {
        // Only positive codes load; an action whose data does not hold one gives 0 and is ignored.
        if (action->data().toInt() > 0)
            LoadVideosBySku(action->data().toInt());
    });
    // The menu opens at the more button's top-left corner.
    m_menu->popup(m_moreSku->mapToGlobal(QPoint(0, 0)));
}
