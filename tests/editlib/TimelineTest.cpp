/*
 * Tests the timeline model without rendering anything. They cover how tracks order and copy their
 * clips, where a picture lands in the output frame, and which wipe-pattern codes exist and how
 * they grow. Every test builds its own objects and calls the functions directly, so the tests
 * share no state.
 */
#include "editlib/Timeline.h"
#include "editlib/Transitions.h"

#include <gtest/gtest.h>

using namespace zevlo;
using namespace zevlo::edit;

// A track sorts its clips by start, whatever the order they were added in. Duration is the latest
// stop, 80 here. After `late->start` is moved to -10, `Reorder` is called so the track sorts
// itself again, and `late` comes first.
TEST(Timeline, TracksKeepClipsInOrderAndCopiesAreDeep) {
    CTimeline tl;
    auto video = tl.AddGroup(CGroup::Kind::Video);
    auto track = video->InsertTrack();
    auto late = std::make_shared<CClip>("b.png");
    late->start = 50;
    late->stop = 80;
    auto early = std::make_shared<CClip>("a.png");
    early->start = 0;
    early->stop = 60;
    track->AddClip(late);
    track->AddClip(early);
    ASSERT_EQ(track->clips().size(), 2u);
    EXPECT_EQ(track->clips()[0], early);
    EXPECT_EQ(tl.Duration(), 80);
    late->start = -10;
    track->Reorder();
    EXPECT_EQ(track->clips()[0], late);

    auto clone = early->Clone();
    EXPECT_NE(clone->handle(), early->handle());
    EXPECT_EQ(clone->source, "a.png");

    // After the reorder `early` sits at index 1, so `clips()[1]` in the copy is its copy. Setting
    // that copy's stop to 1000 leaves the original's 60 alone and makes the copy's duration 1000.
    CTimeline copy;
    tl.CopyTo(copy);
    ASSERT_EQ(copy.groups().size(), 1u);
    auto copied = copy.groups()[0]->tracks()[0]->clips()[1];
    copied->stop = 1000;
    EXPECT_EQ(early->stop, 60); // the original is untouched
    EXPECT_EQ(copy.Duration(), 1000);
    // `RemoveClip` reports success once; a second call with the same handle finds nothing to
    // remove.
    EXPECT_TRUE(track->RemoveClip(early->handle()));
    EXPECT_FALSE(track->RemoveClip(early->handle()));
}

// Worked numbers for 720x576. For 240x480, scaling by 576/480 = 1.2 gives 288 wide, centred at
// (720-288)/2 = 216. For 1920x800, scaling by 720/1920 = 0.375 gives 300 high, at (576-300)/2 =
// 138. For Fill, scaling by 720/240 = 3 leaves 576/3 = 192 source rows visible, starting at
// (480-192)/2 = 144.
TEST(Timeline, PicturesAreLetterboxedByTheirShape) {
    struct Case {
        int w, h;
        StretchMode mode;
        Placement want;
    } cases[] = {
        // upright into 720x576: full height, 288 wide in the middle
        {240, 480, StretchMode::PreserveAspect, {0, 0, 240, 480, 216, 0, 288, 576}},
        // wide: full width, bars above and below
        {1920, 800, StretchMode::PreserveAspect, {0, 0, 1920, 800, 0, 138, 720, 300}},
        {240, 480, StretchMode::Stretch, {0, 0, 240, 480, 0, 0, 720, 576}},
        // covering: the upright picture's middle part fills the frame
        {240, 480, StretchMode::Fill, {0, 144, 240, 192, 0, 0, 720, 576}},
    };
    for (const Case& c : cases) {
        const Placement p = PlacePicture(c.w, c.h, {1, 1}, AV_PIX_FMT_YUV420P, 720, 576,
                                         AV_PIX_FMT_YUV420P, c.mode);
        EXPECT_EQ(std::tie(p.srcX, p.srcY, p.srcW, p.srcH, p.dstX, p.dstY, p.dstW, p.dstH),
                  std::tie(c.want.srcX, c.want.srcY, c.want.srcW, c.want.srcH, c.want.dstX,
                           c.want.dstY, c.want.dstW, c.want.dstH))
            << c.w << "x" << c.h << " mode " << static_cast<int>(c.mode);
    }
}

TEST(Timeline, WipePatternsGrowFromTheirOrigin) {
    // At a quarter of the way, the origin of the pattern shows the new clip
    // and the far side the old one.
    struct Case {
        int code;
        double inX, inY, outX, outY;
    } cases[] = {
        {1, 0.1, 0.5, 0.9, 0.5},     {2, 0.5, 0.1, 0.5, 0.9},      {3, 0.1, 0.1, 0.9, 0.9},
        {4, 0.9, 0.1, 0.1, 0.9},     {5, 0.9, 0.9, 0.1, 0.1},      {6, 0.1, 0.9, 0.9, 0.1},
        {7, 0.05, 0.95, 0.5, 0.5},   {21, 0.5, 0.1, 0.05, 0.5},    {22, 0.1, 0.5, 0.5, 0.05},
        {23, 0.5, 0.05, 0.5, 0.95},  {24, 0.95, 0.5, 0.05, 0.5},   {25, 0.5, 0.95, 0.5, 0.05},
        {26, 0.05, 0.5, 0.95, 0.5},  {41, 0.05, 0.05, 0.95, 0.95}, {42, 0.95, 0.05, 0.05, 0.95},
        {101, 0.5, 0.5, 0.05, 0.05}, {102, 0.5, 0.5, 0.2, 0.2},    {119, 0.5, 0.5, 0.05, 0.05},
        {201, 0.6, 0.05, 0.4, 0.05}, {203, 0.4, 0.95, 0.6, 0.95},
    };
    // `WipeValue` below 0.25 means a point is already covered when the wipe is a quarter done, and
    // above 0.25 means it is not yet covered. The points are measured with a 4:3 aspect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_TRUE(IsWipePattern(c.code));
        EXPECT_LT(WipeValue(c.code, c.inX, c.inY, 4.0 / 3), 0.25);
        EXPECT_GT(WipeValue(c.code, c.outX, c.outY, 4.0 / 3), 0.25);
    }
    // Codes 0 and 265 are not wipe patterns.
    EXPECT_FALSE(IsWipePattern(0));
    EXPECT_FALSE(IsWipePattern(265));
}
