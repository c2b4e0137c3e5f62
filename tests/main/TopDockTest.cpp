/*
 * Checks TopDock's top-edge rules: drops above the edge snap to 0, slides move 100 pixels a step
 * and stop two pixels short of the height, and pointer or tray events start a slide only from the
 * matching state.
 */
#include "main/TopDock.h"

#include <gtest/gtest.h>

#include <vector>

using kelo::TopDock;

namespace {

// Applies step from top until it reports finished, collecting each top it produced, the last one
// included.
template<typename Step>
std::vector<int> slide(int top, Step step)
{
    std::vector<int> tops;
    for (;;) {
        const TopDock::Step s = step(top);
        tops.push_back(s.top);
        top = s.top;
        if (s.finished)
            return tops;
    }
}

} // namespace

TEST(TopDock, DroppedBeyondTheEdgeDocksAtZero)
{
    TopDock dock;
    EXPECT_FALSE(dock.dragEnded(-5)) << "no drag started";
    dock.dragStarted();
    // Only a drop at or above the edge that follows a dragStarted gives a top, and that top is 0.
    EXPECT_EQ(dock.dragEnded(-5), 0);
    dock.dragStarted();
    EXPECT_FALSE(dock.dragEnded(40));
    dock.dragStarted();
    EXPECT_EQ(dock.dragEnded(0), 0);
}

TEST(TopDock, SlidesUpInStepsOf100LeavingTwoPixels)
{
    // Binds the height so both steps take just the top; at height 700 the last step stops at -698,
    // not -700.
    const auto up = [](int height) { return [height](int top) { return TopDock::slideUpStep(top, height); }; };
    EXPECT_EQ(slide(0, up(700)), (std::vector<int> {-100, -200, -300, -400, -500, -600, -698}));
    EXPECT_EQ(slide(-600, up(940)), (std::vector<int> {-700, -800, -900, -938})) << "grown for the team list";
    EXPECT_EQ(slide(-698, TopDock::slideDownStep), (std::vector<int> {-598, -498, -398, -298, -198, -98, 0}));
    EXPECT_EQ(slide(-50, TopDock::slideDownStep), (std::vector<int> {0}));
}

TEST(TopDock, LeavingAndEnteringDriveTheSlides)
{
    TopDock dock;
    EXPECT_EQ(dock.pointerLeft(30), TopDock::Slide::None) << "not at the edge";
    EXPECT_EQ(dock.pointerLeft(0), TopDock::Slide::Up);
    EXPECT_EQ(dock.pointerEntered(0), TopDock::Slide::None) << "still shown";
    dock.slideUpFinished();
    EXPECT_FALSE(dock.shown());
    EXPECT_EQ(dock.pointerLeft(-698), TopDock::Slide::None) << "already hidden";
    EXPECT_EQ(dock.pointerEntered(-698), TopDock::Slide::Down);
    EXPECT_TRUE(dock.showing());
    EXPECT_EQ(dock.pointerEntered(-598), TopDock::Slide::None) << "a slide-in is running";
    dock.slideDownFinished();
    EXPECT_TRUE(dock.shown());
    EXPECT_FALSE(dock.showing());
    // The tray decides by the top it is given: -698 needs a slide down, 0 needs none.
    EXPECT_EQ(dock.shownFromTray(-698), TopDock::Slide::Down);
    EXPECT_EQ(dock.shownFromTray(0), TopDock::Slide::None);
}
