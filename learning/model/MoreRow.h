#pragma once

#include <cstddef>

namespace kelo::learning {

// The "加载更多" row at the end of a paged list (materials ten at a time, notices five at a time): it is
// added with the first page when that page is full, hidden by the first page that comes back short, and the
// rows of every page go above it.
struct MoreRowChange
{
    bool add = false; // append the "more" row now (the list had no rows before this reply)
    bool hide = false; // hide the "more" row (it is the last row)
};

// `listEmpty`: the list has no rows before this reply; `moreIsLast`: its last row is the "more" row.
MoreRowChange moreRowChange(bool listEmpty, bool moreIsLast, std::size_t replyCount, std::size_t pageSize);

// The rows a client-side page shows out of `kept` entries: [begin, end), and whether the "more" row hides
// because the end reached the last entry.
struct ClientPage
{
    std::size_t begin = 0;
    std::size_t end = 0;
    bool hideMore = false;
};
ClientPage clientPage(std::size_t kept, int page, std::size_t pageSize);

} // namespace kelo::learning
