/*
 * Shows presented video frames in a Qt widget. Any thread may call Present, which scales the frame
 * into a letterboxed image for the widget's current size. It stores the frame and the image in a
 * SurfaceState shared with the widget and posts one repaint. The widget draws the stored image,
 * and rebuilds it from the kept frame when its size no longer matches. Window calls go through
 * onGui, which runs them at once on the GUI thread or queues them there.
 */
#include "VideoSurface.h"

#include "mediagraph/FFmpeg.h"
#include "mediagraph/filters/PictureConverter.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <mutex>

namespace zevlo {

namespace {

// A cached scaler and the colours it was last told.
struct Scaler {
    ff::SwsPtr sws;
    int inW = 0, inH = 0, inFormat = -1, outW = 0, outH = 0;
    // Colour settings last applied to the context, with -1 meaning none yet, so a fresh context
    // always has them set.
    int space = -1, fullRange = -1;
};

// Scales a frame into an image of the given size, letterboxed on black.
QImage Letterbox(const AVFrame* frame, QSize size, Scaler& scaler) {
    if (!frame || size.isEmpty() || frame->width <= 0 || frame->height <= 0)
        return {};
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::black);
    const PictureRect r = FitPicture(frame->width, frame->height, frame->sample_aspect_ratio,
                                     size.width(), size.height());
    const auto format = static_cast<AVPixelFormat>(frame->format);
    // AV_PIX_FMT_RGB32 is QImage's 0xAARRGGBB in native byte order.
    const bool same = scaler.sws && scaler.inW == frame->width && scaler.inH == frame->height &&
                      scaler.inFormat == frame->format && scaler.outW == r.width &&
                      scaler.outH == r.height;
    if (!same) {
        scaler.sws.reset(sws_getContext(frame->width, frame->height, format, r.width, r.height,
                                        AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler.sws)
            return {};
        scaler.inW = frame->width;
        scaler.inH = frame->height;
        scaler.inFormat = frame->format;
        scaler.outW = r.width;
        scaler.outH = r.height;
        // A new context starts with default colour settings, so what the old one was told is
        // forgotten.
        scaler.space = scaler.fullRange = -1;
    }
    SwsContext* ctx = scaler.sws.get();
    // Colours as the source was made: BT.709 when it says so (or is HD and
    // says nothing), else BT.601; full or studio range as marked.
    int space = SWS_CS_ITU601;
    if (frame->colorspace == AVCOL_SPC_BT709 ||
        (frame->colorspace == AVCOL_SPC_UNSPECIFIED && frame->height >= 720))
        space = SWS_CS_ITU709;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    if (space != scaler.space || fullRange != scaler.fullRange) {
        sws_setColorspaceDetails(ctx, sws_getCoefficients(space), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        scaler.space = space;
        scaler.fullRange = fullRange;
    }
    // The destination starts at the fitted rectangle's corner, r.y lines down plus r.x pixels of
    // four bytes each. The stride stays the full image line, so pixels outside the rectangle keep
    // their black.
    uint8_t* dst[4] = {image.bits() + static_cast<ptrdiff_t>(r.y) * image.bytesPerLine() + r.x * 4,
                       nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(ctx, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    return image;
}

// What the presenting thread and the widget share.
struct SurfaceState {
    std::mutex m;
    ff::FramePtr frame; // the last frame presented, kept for repaints
    QImage image;       // frame as last shown
    QSize target;       // the widget's size
    QWidget* widget = nullptr;
    // True while a repaint is queued but not yet painted, so many frames between two paints post
    // only one update.
    bool updatePosted = false;

    std::mutex presentMutex; // one presenting thread at a time, with its own scaler
    Scaler presentScaler;

    // Callers hold m. The update is queued with the widget as context, so it runs on the widget's
    // thread.
    void postUpdateLocked() {
        if (!widget || updatePosted)
            return;
        updatePosted = true;
        QWidget* w = widget;
        QMetaObject::invokeMethod(
            w, [w] { w->update(); }, Qt::QueuedConnection);
    }
};

class SurfaceWidget final : public QWidget {
public:
    explicit SurfaceWidget(std::shared_ptr<SurfaceState> state) : state_(std::move(state)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        std::lock_guard lock(state_->m);
        state_->widget = this;
    }
    ~SurfaceWidget() override {
        std::lock_guard lock(state_->m);
        state_->widget = nullptr;
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        std::lock_guard lock(state_->m);
        state_->target = size();
    }

    void paintEvent(QPaintEvent*) override {
        QImage image;
        {
            std::lock_guard lock(state_->m);
            // Cleared first so that a frame presented after this point posts a fresh update.
            state_->updatePosted = false;
            state_->target = size();
            // A size the last picture was not made for: make it again from
            // the kept frame (after a resize, or while paused).
            if (state_->frame && state_->image.size() != size())
                state_->image = Letterbox(state_->frame.get(), size(), repaintScaler_);
            image = state_->image;
        }
        QPainter p(this);
        if (image.isNull())
            p.fillRect(rect(), Qt::black);
        else
            p.drawImage(0, 0, image);
    }

private:
    std::shared_ptr<SurfaceState> state_;
    Scaler repaintScaler_;
};

bool OnGuiThread() {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The window side, used on the GUI thread only; queued calls hold it alive.
struct SurfaceWindow {
    std::shared_ptr<SurfaceState> state;
    QPointer<SurfaceWidget> widget;
    QPointer<QWidget> owner;
    bool visible = false;

    SurfaceWidget* ensure() {
        if (!widget) {
            widget = new SurfaceWidget(state);
            widget->setWindowFlag(Qt::Window, !owner);
            if (owner)
                widget->setParent(owner);
        }
        return widget;
    }
};

class VideoSurfaceOutput final : public IVideoOutput {
public:
    VideoSurfaceOutput() : window_(std::make_shared<SurfaceWindow>()) {
        window_->state = state_;
        // Off the GUI thread the widget is made later, by the first queued window call or by
        // Widget() on the GUI thread.
        if (OnGuiThread())
            window_->ensure();
    }

    ~VideoSurfaceOutput() override {
        // When this runs off the GUI thread the call is queued, and the captured window_ keeps the
        // SurfaceWindow alive until it runs. If the owner already deleted the widget as its child,
        // the QPointer is null and nothing is deleted.
        onGui([](SurfaceWindow& w) { delete w.widget.data(); });
    }

    void Present(const AVFrame* frame) override {
        if (!frame)
            return;
        // The clone holds its own reference to the frame, so the picture outlives the caller's
        // frame and can be scaled again for repaints.
        ff::FramePtr kept(av_frame_clone(frame));
        if (!kept)
            return;
        // Serialises presenters so that presentScaler is used by one thread at a time. m is held
        // only around the short reads and writes, so painting is not blocked while a frame is
        // scaled.
        std::lock_guard presenting(state_->presentMutex);
        QSize target;
        {
            std::lock_guard lock(state_->m);
            target = state_->target;
        }
        // Converted here, once, for the size the widget has now; the widget
        // only draws it (or makes it again after a resize).
        QImage image = Letterbox(kept.get(), target, state_->presentScaler);
        std::lock_guard lock(state_->m);
        state_->frame = std::move(kept);
        state_->image = std::move(image);
        state_->postUpdateLocked();
    }

    void Clear() override {
        std::lock_guard lock(state_->m);
        state_->frame.reset();
        state_->image = QImage();
        state_->postUpdateLocked();
    }

    void SetOwner(QWidget* owner) override {
        QPointer<QWidget> guarded(owner);
        // hadOwner tells a null owner passed on purpose, which makes the widget a top-level
        // window, from an owner destroyed before the queued call ran.
        onGui([guarded, hadOwner = owner != nullptr](SurfaceWindow& w) {
            if (hadOwner && !guarded)
                return; // the owner went away before we got here
            w.owner = guarded;
            SurfaceWidget* s = w.ensure();
            // Reparenting and changing the window flag hide the widget, so its old geometry and
            // the last requested visibility are put back afterwards.
            const QRect geometry = s->geometry();
            s->setParent(guarded.data());
            s->setWindowFlag(Qt::Window, !guarded);
            s->setGeometry(geometry);
            s->setVisible(w.visible);
        });
    }

    void SetWindowPosition(int x, int y, int width, int height) override {
        {
            std::lock_guard lock(state_->m);
            // Stored at once, so the next Present scales for the new size even before the queued
            // setGeometry runs.
            state_->target = QSize(width, height);
        }
        onGui([=](SurfaceWindow& w) { w.ensure()->setGeometry(x, y, width, height); });
    }

    void SetVisible(bool visible) override {
        onGui([visible](SurfaceWindow& w) {
            w.visible = visible;
            w.ensure()->setVisible(visible);
        });
    }

    void BringToFront() override {
        onGui([](SurfaceWindow& w) {
            SurfaceWidget* s = w.ensure();
            s->raise();
            if (s->isWindow())
                s->activateWindow();
        });
    }

    // Made on demand; other threads get null because widgets belong to the GUI thread.
    QWidget* Widget() const override { return OnGuiThread() ? window_->ensure() : nullptr; }

private:
    // Runs f now on the GUI thread, or else posts it to the application object's thread; with no
    // application the call is dropped. The posted lambda owns a copy of window_, so queued work
    // stays valid after this object is destroyed.
    template <class F> void onGui(F&& f) {
        if (OnGuiThread()) {
            f(*window_);
        } else if (QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [window = window_, f = std::forward<F>(f)] { f(*window); }, Qt::QueuedConnection);
        }
    }

    std::shared_ptr<SurfaceState> state_ = std::make_shared<SurfaceState>();
    std::shared_ptr<SurfaceWindow> window_;
};

} // namespace

std::unique_ptr<IVideoOutput> MakeVideoSurface() {
    return std::make_unique<VideoSurfaceOutput>();
}

void InstallVideoSurface() {
    SetVideoOutputFactory([] { return MakeVideoSurface(); });
}

} // namespace zevlo
