#pragma once

namespace kelo::learning {

// The drop-down of classes: one 380 x 40 item per class, cut at 402 pixels with a vertical scroll bar.
struct ClassMenuGeometry
{
    static constexpr int kWidth = 380;
    static constexpr int kItemHeight = 40;
    static constexpr int kMaxHeight = 402;

    int height = 0;
    bool scrollBar = false;

    static constexpr ClassMenuGeometry forItems(int count)
    {
        const int full = count * kItemHeight;
        return full > kMaxHeight ? ClassMenuGeometry{kMaxHeight, true} : ClassMenuGeometry{full, false};
    }
};

} // namespace kelo::learning
