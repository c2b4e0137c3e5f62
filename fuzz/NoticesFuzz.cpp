// The class notices: the overview reply, a page of notices, and the HTML stripping and linking of a notice
// body (also applied to the whole input, the body being what a teacher wrote).
#include "fuzz/FuzzSupport.h"
#include "learning/notice/NoticeModel.h"
#include "learning/notice/NoticeText.h"

namespace learning = kelo::learning;

namespace {

void showBody(std::string_view html, std::string_view input)
{
    const QString plain = learning::noticePlainText(html);
    const QString linked = learning::noticeLinkedHtml(plain);
    // the card escapes the text: no markup of the body survives as a tag of the card
    KELO_FUZZ_CHECK(!linked.contains(QLatin1String("<script"), Qt::CaseInsensitive), input);
    KELO_FUZZ_CHECK(!linked.contains(QLatin1String("<img"), Qt::CaseInsensitive), input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    if (const auto overview = learning::readNoteOverview(input)) {
        for (const auto &row : overview->rows) {
            (void)row.classLabel();
            KELO_FUZZ_CHECK(row.badgeText().size() <= 2, input);
            (void)row.iconName();
        }
    }
    if (const auto notices = learning::readNotices(input, int(size % 3) - 1)) {
        for (const auto &notice : *notices) {
            (void)notice.iconName();
            showBody(notice.noteContent, input);
        }
    }
    showBody(input, input);
    return 0;
}
