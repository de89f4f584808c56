#include <QQueue>
#include <optional>

#include "panels/FloatingHUDX11Fixture.h"
#include "support/PixelMeasure.h"
#include "support/ScreenCapture.h"
#include "support/ScreenRecorder.h"

namespace {

using Appearance = ScreenCapture::Appearance;

// What differs from `below` in `frame`, patch by patch (neighbouring pixels that differ): away from
// its edges (a rim, a shadow, smoothing) most of a patch is the pill's `glass`, or with a
// compositor the glass part way over what lies below, or below darkened by a shadow. A patch of
// the window's fill, or of the glass blended with that fill, is no pill. Without a compositor a
// pill is outlined all round by its rim in the `edge` colour: a patch whose outline is mostly
// something else is a picture cut by a shape that was not drawn for it (the old pill in the new
// one's outline). Returns what is wrong, or nothing.
std::optional<QString> notAPill(const QImage& frame, const QImage& below, QColor glass, QColor edge, bool compositing)
{
    const int width = frame.width();
    const int height = frame.height();
    const auto changed = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height &&
               PixelMeasure::distance(frame.pixelColor(x, y), below.pixelColor(x, y)) > 6;
    };
    const auto inside = [&](QPoint p) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                if (!changed(p.x() + dx, p.y() + dy))
                    return false;
            }
        }
        return true;
    };
    // `seen` is `from` moved part way towards `to`, give or take a few levels.
    const auto between = [](QColor seen, QColor from, QColor to) {
        const int spans[] = {to.red() - from.red(), to.green() - from.green(), to.blue() - from.blue()};
        const int widest = *std::max_element(std::begin(spans), std::end(spans),
                                             [](int a, int b) { return std::abs(a) < std::abs(b); });
        const int moved = std::abs(spans[0]) == std::abs(widest)   ? seen.red() - from.red()
                          : std::abs(spans[1]) == std::abs(widest) ? seen.green() - from.green()
                                                                   : seen.blue() - from.blue();
        const double t = widest == 0 ? 0.0 : std::clamp(double(moved) / widest, 0.0, 1.0);
        const QColor mix = QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                                            from.greenF() + (to.greenF() - from.greenF()) * t,
                                            from.blueF() + (to.blueF() - from.blueF()) * t);
        return PixelMeasure::distance(seen, mix) <= 6;
    };
    std::vector<bool> seen(size_t(width * height), false);
    for (int y0 = 0; y0 < height; ++y0) {
        for (int x0 = 0; x0 < width; ++x0) {
            if (seen[size_t(y0 * width + x0)] || !changed(x0, y0))
                continue;
            QHash<QRgb, int> colours;
            int interior = 0;
            int outline = 0;
            int rim = 0;
            QRect bounds;
            QQueue<QPoint> queue;
            queue.enqueue({x0, y0});
            seen[size_t(y0 * width + x0)] = true;
            while (!queue.isEmpty()) {
                const QPoint p = queue.dequeue();
                bounds |= QRect(p, QSize(1, 1));
                if (inside(p)) {
                    ++colours[frame.pixel(p) | 0xff000000];
                    ++interior;
                }
                bool outer = false;
                for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint next = p + step;
                    const bool within = next.x() >= 0 && next.y() >= 0 && next.x() < width && next.y() < height;
                    if (!within)
                        continue;
                    if (!changed(next.x(), next.y())) {
                        // Where the rim's colour is that of what lies below, the rim cannot be told.
                        outer = outer || PixelMeasure::distance(below.pixelColor(next), edge) > 12;
                    } else if (!seen[size_t(next.y() * width + next.x())]) {
                        seen[size_t(next.y() * width + next.x())] = true;
                        queue.enqueue(next);
                    }
                }
                if (outer) {
                    ++outline;
                    rim += PixelMeasure::distance(frame.pixelColor(p), edge) <= 8 ? 1 : 0;
                }
            }
            // Edges and thin leftovers of a pill that moved: nothing to judge a surface by.
            if (interior < 24)
                continue;
            QRgb dominant = 0;
            for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
                if (it.value() > colours.value(dominant))
                    dominant = it.key();
            }
            const QColor colour(dominant);
            const QColor under = below.pixelColor(bounds.center());
            const bool pill = compositing ? between(colour, under, glass) || between(colour, under, Qt::black)
                                          : PixelMeasure::distance(colour, glass) <= 4;
            if (!pill)
                return QStringLiteral("a patch at %1,%2 %3x%4 mostly %5 (the glass is %6)")
                    .arg(bounds.x()).arg(bounds.y()).arg(bounds.width()).arg(bounds.height())
                    .arg(colour.name(), glass.name());
            if (!compositing && rim < outline * 9 / 10)
                return QStringLiteral("a patch at %1,%2 %3x%4 outlined by the rim's colour %5 at %6 of its %7 outer pixels")
                    .arg(bounds.x()).arg(bounds.y()).arg(bounds.width()).arg(bounds.height())
                    .arg(edge.name()).arg(rim).arg(outline);
        }
    }
    return std::nullopt;
}

// Each change of the HUD watched frame by frame, as the X server shows it, in both appearances,
// with and without a compositor: what differs from the application below is a pill at every
// moment of every fade, never the window's fill nor a grey box.
TEST_F(FloatingHUDX11Test, EveryFrameOfEveryChangeShowsOnlyThePill)
{
    ScopedCompositor compositor(x);
    ASSERT_FALSE(compositor.runs());
    // The transcribing circle grows into the wide cancelled pill, which goes as dictation ends.
    const auto cancelATranscription = [&] {
        hud.handleDictationState({Kind::Transcribing, {}});
        ASSERT_TRUE(waitFor([&] { return isViewable() && pillFadedIn(); }));
        hud.handleDictationState({Kind::CancelledWhileTranscribing, {}});
        ASSERT_TRUE(waitFor([&] { return pillFadedIn(); }));
        hud.handleDictationState({Kind::Idle, {}});
        ASSERT_TRUE(waitFor([&] { return !panel.isCompositing() || panel.content()->opacity() == 0.0; }));
        clock->advance(HUD::fadeMs);
        ASSERT_TRUE(waitFor([&] { return !isViewable(); }));
    };
    for (bool compositing : {false, true}) {
        for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QString name =
                QStringLiteral("%1-%2").arg(ScreenCapture::nameOf(appearance), compositing ? "compositor" : "opaque");
            SCOPED_TRACE(name.toStdString());
            ScreenCapture::setAppearance(appearance);
            hud.handleDictationState({Kind::Idle, {}});
            clock->advance(HUD::fadeMs);
            ASSERT_TRUE(waitFor([&] { return !isViewable(); }));
            if (compositing && !compositor.runs()) {
                ASSERT_TRUE(compositor.start());
            }
            const QImage below = ScreenCapture::steadyGrab(hudArea(), 300);
            ASSERT_FALSE(below.isNull()) << "the application below never held still";

            ScreenRecorder recorder(hudArea());
            recorder.start();
            ASSERT_NO_FATAL_FAILURE(showADictation());
            ASSERT_NO_FATAL_FAILURE(cancelATranscription());
            ScreenCapture::steadyGrab(hudArea(), 100);
            const QList<QImage> frames = recorder.stop();

            const QColor glass = Theme::shared().materialSurface();
            const QColor edge = Theme::shared().materialEdge();
            int faults = 0;
            int pills = 0;
            for (qsizetype i = 0; i < frames.size(); ++i) {
                if (frames[i] != below)
                    ++pills;
                if (const std::optional<QString> fault = notAPill(frames[i], below, glass, edge, compositing)) {
                    if (faults++ == 0) {
                        ADD_FAILURE() << "frame " << i << " of " << frames.size() << ": " << qPrintable(*fault);
                    }
                    keepScreenshot(frames[i], QStringLiteral("hud-frame-%1-%2.png").arg(name).arg(i));
                }
            }
            EXPECT_EQ(faults, 0) << "frames that show something other than a pill, of " << frames.size();
            EXPECT_GT(pills, 5) << "frames that show the HUD, in " << recorder.grabs() << " reads of the screen";
        }
    }
    ASSERT_TRUE(compositor.stop());
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

} // namespace
