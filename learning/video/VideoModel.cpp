/*
 * Turns the service's sku and video-list replies into plain records, and decides without any
 * widget what a video tile shows, what a click on it does and where its cover is cached. Replies
 * are read through readClientApiReply and the json helpers. Every function here is stateless, so
 * the view may call them in any order.
 */
#include "learning/video/VideoModel.h"

#include "platform/base/Json.h"
#include "service/Formats.h"
#include "service/ServiceReply.h"

#include <QCoreApplication>
#include <QCryptographicHash>

namespace kelo::learning {

namespace {

// The texts of this file, in the video view's translation context.
struct Text
{
    // Gives tr() the translation context of the video view, so these texts and the view's own
    // share one set of translations.
    Q_DECLARE_TR_FUNCTIONS(CMyVideoUI)
};

} // namespace

std::optional<SkuReply> readSkuReply(std::string_view body)
{
    const ClientApiReply reply = readClientApiReply(body);
    // A request that got no answer and a 204 both show the no-network panel and leave the kept sku
    // list alone.
    if (!reply.answered || reply.code == 204)
        return SkuReply {VideoPanel::NoInternet, false, {}, false};
    if (reply.code != 200)
        return std::nullopt;
    SkuReply outcome;
    // A 200 whose result is not an object still yields a reply, but the kept sku list stays in
    // place.
    outcome.replacesSkus = reply.result.isObject();
    for (const Json::Value &e : json::arrayOf(reply.result, "skuInfos"))
        outcome.skus.push_back({json::intOf(e, "skuCode"), json::textOf(e, "skuName")});
    // An empty list keeps the default NoSku panel. One sku shows the videos without the sku
    // button; two or more also show it.
    if (!outcome.skus.empty())
        outcome.panel = VideoPanel::Videos;
    outcome.moreSkuButton = outcome.skus.size() > 1;
    return outcome;
}

std::vector<VideoRecord> readVideoList(std::string_view body)
{
    std::vector<VideoRecord> videos;
    // An empty body comes from a failed request and gives no videos, as does any code but 200.
    if (body.empty())
        return videos;
    const ClientApiReply reply = readClientApiReply(body);
    if (reply.code != 200)
        return videos;
    for (const Json::Value &e : json::arrayOf(reply.result, "videoList")) {
        VideoRecord v;
        v.videoId = json::intOf(e, "videoId");
        v.videoTotle = json::intOf(e, "videoTotle");
        v.videoLearn = json::intOf(e, "videoLearn");
        v.videoCoverUrl = json::textOf(e, "videoCoverUrl");
        v.videoTitle = json::textOf(e, "videoTitle");
        v.payUrl = json::textOf(e, "payUrl");
        v.videoType = json::intOf(e, "videoType");
        v.dropOut = json::boolOf(e, "dropOut");
        v.fenqiEx = json::boolOf(e, "fenqiEx");
        v.vipStop = json::boolOf(e, "vipStop");
        v.canExclu = json::boolOf(e, "canExclu");
        videos.push_back(std::move(v));
    }
    return videos;
}

QString VideoRecord::caption() const
{
    // The learned count fills %1 and the total fills %2: videoLearn 3 and videoTotle 24 give the
    // text with "3/24".
    return Text::tr("学习了%1/%2课程小节").arg(videoLearn).arg(videoTotle);
}

QString VideoRecord::badgeName() const
{
    if (videoType == 1)
        return QStringLiteral("Class_VideoUI_List_Item_vip.png");
    if (videoType == 2)
        return QStringLiteral("Class_VideoUI_List_Item_zs.png");
    return {};
}

VideoPlay videoPlay(const VideoRecord &video)
{
    const QString ok = Text::tr("确定");
    // The checks run in this order and the first that holds wins: a video that is both past its
    // VIP and dropped out shows the VIP message.
    if (video.vipStop)
        return {VideoPlay::Message, Text::tr("您的VIP已过期,请重新购买或升级VIP用户！"), ok, {}};
    if (video.dropOut)
        return {VideoPlay::Message, Text::tr("您的班级已经休学！"), ok, {}};
    // Only with a pay address does this case offer the pay button; fenqiEx without one falls
    // through to the later checks.
    if (video.fenqiEx && !video.payUrl.empty())
        return {VideoPlay::Message, Text::tr("您的VIP已过期,请重新购买或升级VIP用户！"), Text::tr("立即支付"),
                video.payUrl};
    if (video.videoType == 2 && !video.canExclu)
        return {VideoPlay::Message, Text::tr("此课程只有购买部分班型后才可以观看！"), ok, {}};
    return {};
}

QString videoPlayUrl(const QString &playHost, int videoId)
{
    QString host = playHost;
    // Host "h" and id 42 give "h/video/play/42?appType=997"; a host that already ends in '/' gets
    // no second one.
    if (!host.endsWith(QLatin1Char('/')))
        host += QLatin1Char('/');
    return host + QStringLiteral("video/play/") + QString::number(videoId) + QStringLiteral("?appType=997");
}

QString coverCachePath(const QString &dataDir, const std::string &coverUrl)
{
    const QByteArray digest
        = QCryptographicHash::hash(QByteArray::fromStdString(coverUrl), QCryptographicHash::Md5);
    // dataDir is joined as is, so it must end in a separator. The digest is 32 hex characters, so
    // the same address always maps to the same file.
    return dataDir + QStringLiteral("res/") + QString::fromLatin1(digest.toHex());
}

QString cachedCover(const QString &dataDir, const std::string &coverUrl)
{
    const QString path = coverCachePath(dataDir, coverUrl);
    return isPicture(path) ? path : QString();
}

std::string videoSkuListPath(const std::string &userId)
{
    return "video/videoSkuList?userId=" + userId;
}

std::string videoListPath(const std::string &userId, int sku)
{
    return "video/videoList?userId=" + userId + "&sku=" + std::to_string(sku);
}

} // namespace kelo::learning
