/*
 * Decides when the "more" row of a paged list is added or hidden, both for pages the service sends
 * and for pages sliced on the client from a kept list.
 */
#include "learning/model/MoreRow.h"

#include <algorithm>

namespace kelo::learning {

MoreRowChange moreRowChange(bool listEmpty, bool moreIsLast, std::size_t replyCount, std::size_t pageSize)
{
    MoreRowChange change;
    change.add = listEmpty && replyCount >= pageSize;
    change.hide = replyCount < pageSize && moreIsLast;
    return change;
}

ClientPage clientPage(std::size_t kept, int page, std::size_t pageSize)
{
    ClientPage result;
    // A negative page counts as page 0. Example: kept 12, page 2, size 5 gives [10, 12) with
    // hideMore set.
    const std::size_t start = page > 0 ? std::size_t(page) * pageSize : 0;
    result.begin = std::min(start, kept);
    result.end = std::min(start + pageSize, kept);
    result.hideMore = result.end >= kept;
    return result;
}

} // namespace kelo::learning
