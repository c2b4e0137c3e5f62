// The video courses and the class notices:
//   - the video grid of 200 tiles shown with every cover from the cache (decoded, scaled and painted),
//   against
//     the anchor: a stock QListWidget in icon mode with the same 200 covers as icons and the captions, shown
//     and painted (goal < 50 ms);
//   - a notice body of 100 KB stripped to plain text, against the anchor: Qt's own HTML reader turning the
//     same body into plain text (goal < 5 ms); and the card's linked HTML of the stripped text.
#include "bench/Timing.h"
#include "learning/notice/NoticeText.h"
#include "learning/video/CMyVideoUI.h"
#include "learning/video/VideoModel.h"
#include "platform/ui/Skin.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kelo;

namespace {

// Builds 200 video records and saves a cover PNG for each at the path coverCachePath gives for its
// address, so the grid can find every cover on disk without downloading it. For example, i = 30
// gives id 31, 5 of 24 learned and type 0.
std::vector<learning::VideoRecord> videos(const QString &coverFolder)
{
    std::vector<learning::VideoRecord> list;
    // The res folder under the cover folder is made before any save, because QImage::save creates
    // no missing folders.
    QDir().mkpath(coverFolder + QStringLiteral("res"));
    for (int i = 0; i < 200; ++i) {
        learning::VideoRecord v;
        v.videoId = i + 1;
        v.videoTotle = 24;
        v.videoLearn = i % 25;
        v.videoType = i % 3;
        v.videoTitle = "视频课程 " + std::to_string(i + 1);
        v.videoCoverUrl = "http://covers.example.cn/" + std::to_string(i) + ".png";
        QImage cover(536, 286, QImage::Format_RGB32);
        // The hue moves 7 degrees per tile and wraps at 360, so tile 60 gets hue 420 % 360 = 60;
        // the tile's index is then drawn in the middle.
        cover.fill(QColor::fromHsv(i * 7 % 360, 120, 220));
        // The QPainter is a temporary, so it is destroyed and stops painting at the end of this
        // statement, before the image is saved.
        QPainter(&cover).drawText(cover.rect(), Qt::AlignCenter, QString::number(i));
        // The save's result is not checked here; a cover that did not reach the cache shows up
        // later as a count of cached covers below 200, and main then returns 1.
        cover.save(learning::coverCachePath(coverFolder, v.videoCoverUrl), "PNG");
        list.push_back(std::move(v));
    }
    return list;
}

// Appends paragraphs until the text is at least 100 KiB (102,400 bytes), so the last paragraph may
// overshoot. Each paragraph has a bold run, an &amp; entity, a link whose text repeats its
// address, an &nbsp; and a numeric character reference.
std::string noticeBody()
{
    std::string html;
    for (int i = 0; html.size() < 100 * 1024; ++i) {
        html += "<p style=\"margin:0\">第" + std::to_string(i)
            + "段：同学们好，本周<b>直播课</b>安排已更新 &amp; 请查看"
              "<a href=\"http://www.qinghe-edu.cn/n/"
            + std::to_string(i) + "\">http://www.qinghe-edu.cn/n/" + std::to_string(i)
            + "</a>&nbsp;&#20320;好</p>\n";
        // Paragraphs 0, 50, 100 and so on are followed by a script whose string contains "<b>".
        // That text is not a tag, so a stripper that reads tags inside scripts would leave a '<'
        // behind, and the exit check fails on any '<'.
        if (i % 50 == 0)
            html += "<script>var a = '<b>' + " + std::to_string(i) + ";</script>";
    }
    return html;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::skin::install(app);
    QTemporaryDir dir;
    // The trailing slash is needed because coverCachePath and the mkpath call in videos() append
    // to this folder directly.
    const QString folder = dir.path() + QStringLiteral("/");
    const std::vector<learning::VideoRecord> list = videos(folder);

    CMyVideoUI view(nullptr, false);
    view.setCoverFolder(folder);
    view.resize(900, 620);
    view.show();
    // The first show's layout and paint run here, so they are not counted in the first timed
    // round.
    QApplication::processEvents();
    // The pixmap cache is cleared in the callable passed before the timed one, so covers have to
    // be decoded and scaled again rather than reused from earlier rounds. The viewport grab forces
    // a full paint of the grid.
    const double grid = kelo::bench::medianMillis(
        15, [] { QPixmapCache::clear(); },
        [&] {
            view.showVideos(list);
            view.grid()->viewport()->grab();
        });
    // Counts the tiles whose cover came back non-empty; the return value of main requires all 200.
    int cached = 0;
    for (int row = 0; row < view.grid()->count(); ++row)
        cached += view.coverOf(row).isEmpty() ? 0 : 1;

    QListWidget anchor;
    anchor.setViewMode(QListView::IconMode);
    anchor.setUniformItemSizes(true);
    // The icon size is exactly half of the 536×286 covers that videos() draws.
    anchor.setIconSize(QSize(268, 143));
    anchor.resize(900, 564);
    anchor.show();
    const double anchorGrid = kelo::bench::medianMillis(
        15, [] { QPixmapCache::clear(); },
        [&] {
            // The list is cleared in each round so that rows are not appended to the 200 left over
            // from the previous round.
            anchor.clear();
            for (const auto &v : list)
                anchor.addItem(new QListWidgetItem(QIcon(learning::coverCachePath(folder, v.videoCoverUrl)),
                                                   v.caption()));
            anchor.viewport()->grab();
        });
    std::printf("video grid, 200 tiles with cached covers (%d cached): %.2f ms (goal < 50 ms); anchor stock "
                "icon list "
                "of the covers: %.2f ms; ratio %.3f\n",
                cached, grid, anchorGrid, grid / anchorGrid);

    const std::string html = noticeBody();
    QString plain;
    // The stripped text is kept in plain because the linking step reads it and the exit check
    // looks for a '<' in it.
    const double strip = kelo::bench::medianMillis(
        31, [] {}, [&] { plain = learning::noticePlainText(html); });
    const QString qhtml = QString::fromStdString(html);
    // The anchor's plain text is discarded; only its time is compared.
    const double anchorStrip = kelo::bench::medianMillis(
        31, [] {}, [&] { QTextDocumentFragment::fromHtml(qhtml).toPlainText(); });
    QString linked;
    // The links are built from the stripped text, not from the HTML, and the number of "<a " in
    // the result is printed as the link count.
    const double link = kelo::bench::medianMillis(
        31, [] {}, [&] { linked = learning::noticeLinkedHtml(plain); });
    std::printf(
        "notice body of %zu bytes stripped: %.2f ms (goal < 5 ms); anchor Qt HTML reader: %.2f ms; ratio "
        "%.2f; linked HTML of the text (%lld links): %.2f ms\n",
        html.size(), strip, anchorStrip, strip / anchorStrip, static_cast<long long>(linked.count("<a ")),
        link);
    return cached == 200 && !plain.contains(QLatin1Char('<')) ? 0 : 1;
}
