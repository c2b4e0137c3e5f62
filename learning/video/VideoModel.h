#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The video courses without widgets: the sku and video replies, what a tile shows and what a click on it
// does.
namespace kelo::learning {

struct SkuEntry
{
    int skuCode = 0;
    std::string skuName;
};

enum class VideoPanel { Videos, NoSku, NoInternet };

// What a sku reply ("video/videoSkuList") does beyond restoring the refresh button: nothing (a code other than
// 200 and 204), the no-network panel (204, an empty body from a failed request, a body that is not JSON), or
// the sku list (which replaces the kept one) with its panel.
struct SkuReply
{
    VideoPanel panel = VideoPanel::NoSku;
    bool replacesSkus = false;
    std::vector<SkuEntry> skus;
    bool moreSkuButton = false; // "更多SKU": more than one sku
};
std::optional<SkuReply> readSkuReply(std::string_view body);

struct VideoRecord
{
    int videoId = 0;
    int videoTotle = 0;
    int videoLearn = 0;
    std::string videoCoverUrl;
    std::string videoTitle;
    std::string payUrl;
    int videoType = 0; // 1 VIP, 2 exclusive, other ordinary
    bool dropOut = false;
    bool fenqiEx = false;
    bool vipStop = false;
    bool canExclu = false;

    QString caption() const; // "学习了3/24课程小节"
    QString badgeName() const; // the skin picture of the badge, empty for ordinary videos
};
// The videos of a "video/videoList" reply, in order; empty for a failed reply.
std::vector<VideoRecord> readVideoList(std::string_view body);

// What a click on a tile does: a message box (its text and button; with `payUrl` the button opens that pay
// page), or the play page.
struct VideoPlay
{
    enum Kind { Message, Play } kind = Play;
    QString text;
    QString button;
    std::string payUrl;
};
VideoPlay videoPlay(const VideoRecord &video);

// The play page: "video/play/" + videoId + "?appType=997" on the video-play host (a deployment setting).
QString videoPlayUrl(const QString &playHost, int videoId);
// The cover's cache file: `dataDir` + "res/" + the MD5 digest (lower-case hex) of the cover address.
QString coverCachePath(const QString &dataDir, const std::string &coverUrl);
// The cached cover a tile shows at once: the cache file when it reads as a whole picture, else empty (the tile
// keeps the default picture and the cover is fetched again over what is there).
QString cachedCover(const QString &dataDir, const std::string &coverUrl);

std::string videoSkuListPath(const std::string &userId);
std::string videoListPath(const std::string &userId, int sku);

} // namespace kelo::learning
