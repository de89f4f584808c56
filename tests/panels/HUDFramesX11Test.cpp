#include <QQueue>
#include <QSet>
#include <optional>

#include "panels/FloatingHUDX11Fixture.h"
#include "support/PixelMeasure.h"
#include "support/ScreenCapture.h"
#include "support/ScreenRecorder.h"

namespace {

using Appearance = ScreenCapture::Appearance;

// A stretch of glass with nothing drawn on it, among the `bare` glass pixels of a patch: each
// stretch (the glass of one surface, told from the next by their rims) is judged by what touches
// it that stands out from the glass and is not a rim in the `edge` colour (text, icons, a dot).
// Small stretches, such as the inside of a spinner's ring, are left alone.
std::optional<QRect> emptyGlass(const QImage& frame, const QList<QPoint>& bare, QColor glass, QColor edge)
{
    const auto key = [&](QPoint p) { return qsizetype(p.y()) * frame.width() + p.x(); };
    QSet<qsizetype> left;
    for (const QPoint p : bare)
        left.insert(key(p));
    const auto stands = [&](QPoint p) {
        return frame.rect().contains(p) && PixelMeasure::distance(frame.pixelColor(p), glass) > 48 &&
               PixelMeasure::distance(frame.pixelColor(p), edge) > 12;
    };
    for (const QPoint start : bare) {
        if (!left.remove(key(start)))
            continue;
        QQueue<QPoint> queue;
        queue.enqueue(start);
        QSet<qsizetype> drawn;
        QRect bounds;
        int size = 0;
        while (!queue.isEmpty()) {
            const QPoint p = queue.dequeue();
            bounds |= QRect(p, QSize(1, 1));
            ++size;
            for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                const QPoint next = p + step;
                if (left.remove(key(next)))
                    queue.enqueue(next);
                else if (stands(next))
                    drawn.insert(key(next));
            }
        }
        if (size >= 400 && drawn.size() < 6)
            return bounds;
    }
    return std::nullopt;
}

// What differs from `below` in `frame`, patch by patch (neighbouring pixels that differ): away from
// its edges (a rim, a shadow, smoothing) most of a patch is the pill's `glass`, or with a
// compositor the glass part way over what lies below, or below darkened by a shadow. A patch of
// the window's fill, or of the glass blended with that fill, is no pill. Without a compositor a
// pill is outlined all round by its rim in the `edge` colour: a patch whose outline is mostly
// something else is a picture cut by a shape that was not drawn for it (the old pill in the new
// one's outline). Without a compositor a pill shows what it holds from its first frame to its
// last: glass with nothing drawn on it is an empty box. Returns what is wrong, or nothing.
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
            // The patch's pixels of bare glass, away from its edges.
            QList<QPoint> bare;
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
                    if (PixelMeasure::distance(frame.pixelColor(p), glass) <= 4)
                        bare.append(p);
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
            if (!compositing) {
                if (const std::optional<QRect> empty = emptyGlass(frame, bare, glass, edge))
                    return QStringLiteral("an empty surface at %1,%2 %3x%4")
                        .arg(empty->x()).arg(empty->y()).arg(empty->width()).arg(empty->height());
            }
        }
    }
    return std::nullopt;
}

// Where `frame` differs from `below`.
QRect changedArea(const QImage& frame, const QImage& below)
{
    QRect area;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (PixelMeasure::distance(frame.pixelColor(x, y), below.pixelColor(x, y)) > 6)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Each change of the HUD watched frame by frame, as the X server shows it, in both appearances,
// with and without a compositor: what differs from the application below is a pill at every
// moment of every fade, never the window's fill, a grey box, an empty one or a piece of a pill;
// a change that shows one pill shows it whole and at one size until it has gone.
TEST_F(FloatingHUDX11Test, EveryFrameOfEveryChangeShowsOnlyThePill)
{
    signIn();
    const ReadAloudOutput output = readAloudOutput();
    const auto speech = finish(api->generateInstantTTS(QStringLiteral("A short read that ends by itself."), std::nullopt,
                                                       std::nullopt));
    ASSERT_TRUE(speech.succeeded());
    // The user's pointer rests away from the HUD: over the player it would open the speed tip.
    xcb_test_fake_input(pointer.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, pointer.root(), 5, 5, 0);
    pointer.sync();
    ScopedCompositor compositor(x);
    ASSERT_FALSE(compositor.runs());
    using HUDKind = HUD::HUDState::Kind;
    // Read-aloud plays in real time, judged by the program's clock: it keeps pace.
    const auto waitInRealTime = [&](const std::function<bool()>& done) { return waitInRealStep(*clock, done, 20000); };
    const auto hidden = [&] { return hud.state().kind == HUDKind::Hidden && !isViewable(); };
    const auto shows = [&](HUDKind kind) {
        return [&, kind] { return hud.state().kind == kind && isViewable() && pillFadedIn(); };
    };
    const auto fadeOut = [&] {
        ASSERT_TRUE(waitFor([&] { return !panel.isCompositing() || panel.content()->opacity() == 0.0; }));
        clock->advance(HUD::fadeMs);
        ASSERT_TRUE(waitFor(hidden));
    };
    // The local backend answers at once: the generating pill gives way to the player almost as
    // it comes; the user closes the player.
    const auto quickSpeech = [&] {
        readAloud.speak(QStringLiteral("Speech that comes back quickly, closed while it plays."));
        ASSERT_TRUE(waitInRealTime(shows(HUDKind::Playing)));
        readAloud.stop();
        ASSERT_TRUE(waitInRealTime(hidden));
    };
    struct Change {
        const char* name;
        std::function<void()> run;
        // One pill from the change's first frame to its last.
        bool onePill = false;
    };
    const Change changes[] = {
        // The silence note rises over the recording pill and goes; the transcribing circle grows
        // into the wide cancelled pill, which goes as dictation ends.
        {"a dictation", [&] {
             ASSERT_NO_FATAL_FAILURE(showADictation());
             hud.handleDictationState({Kind::Transcribing, {}});
             ASSERT_TRUE(waitFor(shows(HUDKind::Transcribing)));
             hud.handleDictationState({Kind::CancelledWhileTranscribing, {}});
             ASSERT_TRUE(waitFor(shows(HUDKind::CancelledWhileTranscribing)));
             hud.handleDictationState({Kind::Idle, {}});
             ASSERT_NO_FATAL_FAILURE(fadeOut());
         }},
        {"speech that comes back quickly", quickSpeech},
        // Where the generating pill was, the application below shows as it was until it draws
        // itself again, not what was left of the pill; and so does all of it once the HUD goes.
        {"speech that comes back quickly over a busy application", [&] {
             field.pause();
             const auto resume = qScopeGuard([&] { field.resume(); });
             quickSpeech();
         }},
        // The silence note sinks as it goes and each smaller pill uncovers more: the application
        // below shows there as it was.
        {"a dictation over a busy application", [&] {
             field.pause();
             const auto resume = qScopeGuard([&] { field.resume(); });
             ASSERT_NO_FATAL_FAILURE(showADictation());
         }},
        {"a read that ends", [&] {
             readAloud.playAudio(*speech.value);
             ASSERT_TRUE(waitInRealTime(hidden));
         }, true},
        // The dictation goes idle 3 s into its error's 4 s.
        {"a dictation error that outlives its dictation", [&] {
             hud.handleDictationState(DictationService::State::error(
                 QStringLiteral("Request timed out. Check your connection and try again.")));
             ASSERT_TRUE(waitFor(shows(HUDKind::Error)));
             clock->advance(3000);
             hud.handleDictationState({Kind::Idle, {}});
             // The error's last second, on screen for as long as it takes to be seen.
             ScreenCapture::steadyGrab(hudArea(), 100);
             clock->advance(HUD::dictationErrorHideMs - 3000);
             ASSERT_NO_FATAL_FAILURE(fadeOut());
         }, true},
    };
    for (bool compositing : {false, true}) {
        for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QString look =
                QStringLiteral("%1-%2").arg(ScreenCapture::nameOf(appearance), compositing ? "compositor" : "opaque");
            ScreenCapture::setAppearance(appearance);
            hud.handleDictationState({Kind::Idle, {}});
            clock->advance(HUD::fadeMs);
            ASSERT_TRUE(waitFor([&] { return !isViewable(); }));
            if (compositing && !compositor.runs()) {
                ASSERT_TRUE(compositor.start());
            }
            const QImage below = ScreenCapture::steadyGrab(hudArea(), 300);
            ASSERT_FALSE(below.isNull()) << "the application below never held still";
            const QColor glass = Theme::shared().materialSurface();
            const QColor edge = Theme::shared().materialEdge();

            for (const Change& change : changes) {
                const QString name = look + '-' + QString::fromLatin1(change.name).replace(' ', '-');
                SCOPED_TRACE(name.toStdString());
                ScreenRecorder recorder(hudArea());
                recorder.start();
                ASSERT_NO_FATAL_FAILURE(change.run());
                ScreenCapture::steadyGrab(hudArea(), 100);
                const QList<QImage> frames = recorder.stop();

                int faults = 0;
                int pills = 0;
                QRect onePill;
                for (qsizetype i = 0; i < frames.size(); ++i) {
                    if (frames[i] == below)
                        continue;
                    ++pills;
                    std::optional<QString> fault = notAPill(frames[i], below, glass, edge, compositing);
                    // A compositor blends a fading pill's edges away: its size is judged without one.
                    if (!fault && change.onePill && !compositing) {
                        const QRect area = changedArea(frames[i], below);
                        if (onePill.isNull())
                            onePill = area;
                        else if (area != onePill)
                            fault = QStringLiteral("the pill at %1,%2 %3x%4, first seen at %5,%6 %7x%8")
                                        .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())
                                        .arg(onePill.x()).arg(onePill.y()).arg(onePill.width()).arg(onePill.height());
                    }
                    if (fault) {
                        if (faults++ == 0) {
                            ADD_FAILURE() << "frame " << i << " of " << frames.size() << ": " << qPrintable(*fault);
                        }
                        keepScreenshot(frames[i], QStringLiteral("hud-frame-%1-%2.png").arg(name).arg(i));
                    }
                }
                EXPECT_EQ(faults, 0) << "frames that show something other than a pill, of " << frames.size();
                EXPECT_GT(pills, 0) << "frames that show the HUD, in " << recorder.grabs() << " reads of the screen";
            }
        }
    }
    ASSERT_TRUE(compositor.stop());
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

} // namespace
