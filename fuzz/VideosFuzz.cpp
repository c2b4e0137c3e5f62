// The video courses' sku reply and video list, and what each tile shows and does when clicked.
#include "fuzz/FuzzSupport.h"
#include "learning/video/VideoModel.h"

namespace learning = kelo::learning;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    if (const auto skus = learning::readSkuReply(input)) {
        // A "more" sku button is only allowed when the reply lists at least two skus.
        KELO_FUZZ_CHECK(!skus->moreSkuButton || skus->skus.size() > 1, input);
        for (const auto &sku : skus->skus)
            (void)learning::videoListPath("10001", sku.skuCode);
    }
    // The video list is read from the same bytes, independently of whether the sku reply read.
    for (const auto &video : learning::readVideoList(input)) {
        (void)video.caption();
        (void)video.badgeName();
        const learning::VideoPlay play = learning::videoPlay(video);
        // Any outcome other than Play must carry non-empty text to show.
        KELO_FUZZ_CHECK(play.kind == learning::VideoPlay::Play || !play.text.isEmpty(), input);
        (void)learning::videoPlayUrl(QStringLiteral("http://127.0.0.1/vp/"), video.videoId);
        (void)learning::coverCachePath(QStringLiteral("/tmp/data/"), video.videoCoverUrl);
    }
    return 0;
}
