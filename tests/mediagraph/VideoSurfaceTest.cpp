#include "mediagraph/ui/VideoSurface.h"
#include "mediagraph/FFmpeg.h"
#include "mediagraph/FilterGraph.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "support/TestEnvironment.h"
#include "support/TestSoundDevice.h"
#include "tools/mediagen/MediaGenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

using namespace zevlo;

namespace {

const QColor kOwnerGrey(90, 90, 90);
const QColor kQuadrants[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                              QColor(255, 255, 255)};

// A picture of four coloured quadrants (red, green / blue, white).
ff::FramePtr Quadrants(int width, int height, AVRational sar = {1, 1},
                       AVPixelFormat format = AV_PIX_FMT_RGB24) {
    ff::FramePtr rgb = ff::MakeFrame();
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = width;
    rgb->height = height;
    EXPECT_EQ(av_frame_get_buffer(rgb.get(), 0), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QColor& c = kQuadrants[(y >= height / 2) * 2 + (x >= width / 2)];
            uint8_t* p = rgb->data[0] + y * rgb->linesize[0] + x * 3;
            p[0] = static_cast<uint8_t>(c.red());
            p[1] = static_cast<uint8_t>(c.green());
            p[2] = static_cast<uint8_t>(c.blue());
        }
    rgb->sample_aspect_ratio = sar;
    if (format == AV_PIX_FMT_RGB24)
        return rgb;
    ff::FramePtr out = ff::MakeFrame();
    out->format = format;
    out->width = width;
    out->height = height;
    out->sample_aspect_ratio = sar;
    EXPECT_EQ(av_frame_get_buffer(out.get(), 0), 0);
    ff::SwsPtr sws(sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, format, SWS_POINT,
                                  nullptr, nullptr, nullptr));
    sws_scale(sws.get(), rgb->data, rgb->linesize, 0, height, out->data, out->linesize);
    return out;
}

bool Near(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string Describe(QColor c) {
    return "(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
           std::to_string(c.blue()) + ")";
}

// Serves events until the grabbed owner shows `want` at `at`.
bool WaitForPixel(QWidget& owner, QPoint at, QColor want, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents();
        if (Near(owner.grab().toImage().pixelColor(at), want))
            return true;
    }
    return false;
}

struct Owner {
    QWidget widget;
    Owner() {
        widget.resize(400, 300);
        QPalette pal = widget.palette();
        pal.setColor(QPalette::Window, kOwnerGrey);
        widget.setPalette(pal);
        widget.setAutoFillBackground(true);
        widget.show();
    }
};

// Checks that the picture shows its four quadrants inside `pic` (owner
// coordinates), black in the rest of `surface`, and the owner's grey around.
void ExpectPicture(const QImage& img, QRect surface, QRect pic) {
    for (int q = 0; q < 4; ++q) {
        const QPoint at(pic.x() + pic.width() / 4 + (q % 2) * pic.width() / 2,
                        pic.y() + pic.height() / 4 + (q / 2) * pic.height() / 2);
        EXPECT_TRUE(Near(img.pixelColor(at), kQuadrants[q]))
            << "quadrant " << q << " at " << at.x() << "," << at.y() << " is "
            << Describe(img.pixelColor(at));
    }
    // Bars: a pixel inside the surface but outside the picture, on each side
    // where there is room.
    const QPoint bars[] = {{surface.center().x(), (surface.top() + pic.top()) / 2},
                           {surface.center().x(), (pic.bottom() + surface.bottom()) / 2 + 1},
                           {(surface.left() + pic.left()) / 2, surface.center().y()},
                           {(pic.right() + surface.right()) / 2 + 1, surface.center().y()}};
    for (const QPoint& b : bars) {
        if (surface.contains(b) && !pic.adjusted(-1, -1, 1, 1).contains(b)) {
            EXPECT_TRUE(Near(img.pixelColor(b), Qt::black, 2))
                << "bar at " << b.x() << "," << b.y() << " is " << Describe(img.pixelColor(b));
        }
    }
    // The owner around the surface is untouched.
    for (const QPoint& o : {QPoint(surface.left() - 3, surface.center().y()),
                            QPoint(surface.right() + 3, surface.center().y()),
                            QPoint(surface.center().x(), surface.top() - 3),
                            QPoint(surface.center().x(), surface.bottom() + 3)}) {
        if (img.rect().contains(o)) {
            EXPECT_TRUE(Near(img.pixelColor(o), kOwnerGrey, 2))
                << "owner at " << o.x() << "," << o.y() << " is " << Describe(img.pixelColor(o));
        }
    }
}

} // namespace

TEST(VideoSurface, ShowsTheFrameInItsShapeAtThePlaceGiven) {
    struct Case {
        const char* name;
        int width, height;
        AVRational sar;
        AVPixelFormat format;
        QRect surface; // in the owner
        QRect picture; // where the picture must appear
    } cases[] = {
        {"same shape", 160, 120, {1, 1}, AV_PIX_FMT_RGB24, {50, 40, 160, 120}, {50, 40, 160, 120}},
        {"scaled up", 160, 120, {1, 1}, AV_PIX_FMT_YUV420P, {20, 30, 320, 240}, {20, 30, 320, 240}},
        {"wider: bars above and below",
         320,
         120,
         {1, 1},
         AV_PIX_FMT_RGB24,
         {40, 20, 160, 120},
         {40, 50, 160, 60}},
        {"taller: bars left and right",
         120,
         240,
         {1, 1},
         AV_PIX_FMT_YUV420P,
         {100, 50, 240, 120},
         {190, 50, 60, 120}},
        // 720x576 at 16:15 pixels is 4:3 on screen; 64:45 makes it 16:9.
        {"anamorphic 16:9",
         720,
         576,
         {64, 45},
         AV_PIX_FMT_YUV420P,
         {10, 10, 320, 240},
         {10, 40, 320, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        auto out = MakeVideoSurface();
        out->SetOwner(&owner.widget);
        out->SetWindowPosition(c.surface.x(), c.surface.y(), c.surface.width(), c.surface.height());
        out->SetVisible(true);
        out->BringToFront();
        ASSERT_EQ(out->Widget()->parentWidget(), &owner.widget);
        auto frame = Quadrants(c.width, c.height, c.sar, c.format);
        out->Present(frame.get());
        const QPoint firstQuadrant(c.picture.x() + c.picture.width() / 4,
                                   c.picture.y() + c.picture.height() / 4);
        ASSERT_TRUE(WaitForPixel(owner.widget, firstQuadrant, kQuadrants[0]));
        ExpectPicture(owner.widget.grab().toImage(), c.surface, c.picture);
    }
}

TEST(VideoSurface, KeepsTheLastFrameThroughRepaintsAndResizes) {
    Owner owner;
    auto out = MakeVideoSurface();
    out->SetOwner(&owner.widget);
    out->SetWindowPosition(50, 40, 160, 120);
    out->SetVisible(true);
    {
        auto frame = Quadrants(160, 120);
        out->Present(frame.get());
    } // the caller's frame is gone; the surface holds its own reference
    ASSERT_TRUE(WaitForPixel(owner.widget, {90, 70}, kQuadrants[0]));

    // Repaints with nothing new presented (a paused player).
    for (int i = 0; i < 3; ++i) {
        out->Widget()->repaint();
        QApplication::processEvents();
        ExpectPicture(owner.widget.grab().toImage(), {50, 40, 160, 120}, {50, 40, 160, 120});
    }
    // A new place and shape: the kept frame is drawn again to fit it.
    out->SetWindowPosition(20, 20, 300, 120);
    QApplication::processEvents();
    ExpectPicture(owner.widget.grab().toImage(), {20, 20, 300, 120}, {90, 20, 160, 120});

    // Cleared, the surface is black; hidden, the owner shows through.
    out->Clear();
    ASSERT_TRUE(WaitForPixel(owner.widget, {130, 50}, Qt::black));
    out->SetVisible(false);
    ASSERT_TRUE(WaitForPixel(owner.widget, {130, 50}, kOwnerGrey));
}

TEST(VideoSurface, FramesFromAStreamingThreadAppear) {
    Owner owner;
    auto out = MakeVideoSurface();
    out->SetOwner(&owner.widget);
    out->SetWindowPosition(0, 0, 200, 150);
    out->SetVisible(true);
    QApplication::processEvents();
    std::thread streaming([&] {
        for (int i = 0; i < 10; ++i) {
            auto frame = Quadrants(160, 120, {1, 1}, AV_PIX_FMT_YUV420P);
            out->Present(frame.get());
        }
    });
    streaming.join();
    ASSERT_TRUE(WaitForPixel(owner.widget, {150, 110}, kQuadrants[3]));
    ExpectPicture(owner.widget.grab().toImage(), {0, 0, 200, 150}, {0, 0, 200, 150});
}

TEST(VideoSurface, BringToFrontRaisesItAboveSiblings) {
    Owner owner;
    auto out = MakeVideoSurface();
    out->SetOwner(&owner.widget);
    out->SetWindowPosition(50, 40, 160, 120);
    out->SetVisible(true);
    auto frame = Quadrants(160, 120);
    out->Present(frame.get());
    // A sibling made later covers the surface...
    QWidget cover(&owner.widget);
    cover.setGeometry(0, 0, 400, 300);
    QPalette pal = cover.palette();
    pal.setColor(QPalette::Window, Qt::yellow);
    cover.setPalette(pal);
    cover.setAutoFillBackground(true);
    cover.show();
    ASSERT_TRUE(WaitForPixel(owner.widget, {90, 70}, Qt::yellow));
    // ...until the surface is brought to the front.
    out->BringToFront();
    ASSERT_TRUE(WaitForPixel(owner.widget, {90, 70}, kQuadrants[0]));
}

TEST(VideoSurface, TheProgramsFactoryMakesSurfaces) {
    EXPECT_EQ(CreateVideoOutput(), nullptr); // nothing installed yet
    InstallVideoSurface();
    auto out = CreateVideoOutput();
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out->Widget(), nullptr);
    // Without an owner the surface is a window of its own.
    out->SetOwner(nullptr);
    EXPECT_TRUE(out->Widget()->isWindow());
    SetVideoOutputFactory(nullptr);
}

TEST(VideoSurface, AGraphDrawsItsPicturesIntoTheRectangleOfItsOwner) {
    // A playback graph built for a generated clip, its window given to an
    // owner widget: the first picture appears while paused, in the place
    // given and nowhere else, and a seek while paused shows its picture.
    RegisterInstalledFilters();
    test::TestSoundDevice device(test::TestSoundDevice::Pace::Missing);
    tools::GeneratorOptions opt;
    opt.output = (test::TestHome() + "/owner.ts").toStdString();
    opt.width = 320;
    opt.height = 240;
    opt.duration = 3.0;
    opt.frameCounter = true;
    opt.quiet = true;
    std::string error;
    ASSERT_TRUE(tools::GenerateMedia(opt, error)) << error;

    InstallVideoSurface();
    Owner owner;
    {
        auto graph = std::make_shared<CFilterGraph>();
        ASSERT_EQ(graph->RenderFile(opt.output), S_OK);
        const QRect place(60, 50, 200, 150); // the clip's 4:3 fills it
        ASSERT_EQ(graph->put_Owner(&owner.widget), S_OK);
        ASSERT_EQ(graph->put_WindowStyle(0x40000000 | 0x04000000), S_OK); // child, clip siblings
        ASSERT_EQ(graph->SetWindowPosition(place.x(), place.y(), place.width(), place.height()),
                  S_OK);
        ASSERT_EQ(graph->put_Visible(true), S_OK);
        ASSERT_EQ(graph->SetWindowForeground(false), S_OK);

        // The counter read from the owner's pixels inside the place.
        auto counterShown = [&] {
            const QImage img = owner.widget.grab().toImage();
            return tools::ReadFrameCounter(
                [&](int x, int y) { return qGray(img.pixel(place.x() + x, place.y() + y)); },
                place.width(), place.height());
        };
        auto waitForCounter = [&](int want) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 5000) {
                QApplication::processEvents();
                if (counterShown() == want)
                    return true;
            }
            return false;
        };
        ASSERT_EQ(graph->Pause(), S_OK);
        FilterState state;
        ASSERT_EQ(graph->GetState(5000, state), S_OK);
        ASSERT_TRUE(waitForCounter(0)) << "read " << counterShown();
        // Nothing but the place: the owner's grey around it.
        const QImage img = owner.widget.grab().toImage();
        for (const QPoint& o : {QPoint(place.left() - 3, place.center().y()),
                                QPoint(place.right() + 3, place.center().y()),
                                QPoint(place.center().x(), place.top() - 3),
                                QPoint(place.center().x(), place.bottom() + 3)})
            EXPECT_TRUE(Near(img.pixelColor(o), kOwnerGrey, 2))
                << "owner at " << o.x() << "," << o.y() << " is " << Describe(img.pixelColor(o));

        // A seek while paused: picture 50 begins two seconds in (the sound
        // may start up to 10 ms before the pictures), and stays on show.
        REFERENCE_TIME to = 20'200'000;
        ASSERT_EQ(graph->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
        ASSERT_TRUE(waitForCounter(50)) << "read " << counterShown();
        graph->Stop();
    }
    SetVideoOutputFactory(nullptr);
}
