#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QRegion>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "panels/PanelWindow.h"
#include "platform/linux/ScreenPatch.h"

class QQmlEngine;
class XcbConnection;

// A floating panel on X11: a frameless Qt Quick window above the others that never takes the
// focus (override-redirect, input hint off), shown without activation, so the application the
// user types into keeps the keyboard. With a compositor the window is translucent, fades, and
// reaches `shadowMargin` beyond the panel on every side for the shadow the content draws there.
// Without one transparent pixels would show black, so the window is cut by a one-bit shape to
// the surfaces' outlines, rounded corners and all, and filled with the edge colour wherever no
// surface covers it: a shape cannot smooth a curve, so its stepped outermost pixels all show the
// edge's one colour, never black nor a blend with it. It shows or hides at once. Where it takes
// clicks, only the surfaces take them. While the window shows, a new shape goes to the X server
// just before the pixels of the frame drawn for it, in the same write: sent any earlier, it would
// cut the old picture to the new outline until that frame came; and no other client is served
// between the two.
//
// Where the window stops covering the screen (a smaller shape, or the window going) the server
// paints nothing, and the panel's last pixels would stay there until the application below draws
// itself again: the window paints what the screen showed there as it came, in the same write.
//
// A panel laid out at the bottom of the screen changes size inside a window that keeps the room
// of its largest size: a window the server moves or resizes shows its old picture moved or cut
// until the client draws again, which no shape can hide.
//
// The content is one QML item of the program's module; it reads `panel` (this window: the
// pill's size, its opacity and the durations of their changes) and whatever it was given.
class FloatingPanelWindow final : public QObject, public PanelWindow {
    Q_OBJECT
    Q_PROPERTY(QSize pillSize READ size NOTIFY pillSizeChanged)
    Q_PROPERTY(int resizeMs READ resizeMs NOTIFY pillSizeChanged)
    Q_PROPERTY(double alpha READ alpha NOTIFY alphaChanged)
    Q_PROPERTY(int fadeMs READ fadeMs NOTIFY alphaChanged)
    Q_PROPERTY(bool isCompositing READ isCompositing NOTIFY isCompositingChanged)

public:
    static constexpr int bottomPadding = 8;

    explicit FloatingPanelWindow(QQmlEngine& engine, QObject* parent = nullptr);
    ~FloatingPanelWindow() override;

    // Builds the content from `file` (a path inside the module) with `properties`; false when
    // it fails to load.
    bool setContent(const QString& file, const QVariantMap& properties);

    void layout(QSize size, int durationMs) override;
    void reserve(QSize largest) override;
    // Gives the window `size`, centred on the work area of the user's screen, at once.
    void centre(QSize size);
    // Gives the window that frame, at once.
    void place(QRect frame) { setFrame(frame.size(), frame, frame); }
    // The corners of the window's shape; fully rounded ends (a pill) until set.
    void setCornerRadius(int radius);
    // Room for the panel's shadow on each side, used while a compositor runs.
    void setShadowMargin(int margin);
    // How far the window reaches beyond the panel on each side now.
    int margin() const { return m_isCompositing ? m_shadowMargin : 0; }
    QSize size() const override { return m_size; }
    void setIgnoresMouseEvents(bool ignores) override;
    bool ignoresMouseEvents() const override { return m_ignoresMouseEvents; }
    void setAlpha(double alpha, int durationMs = 0) override;
    double alpha() const override { return m_alpha; }
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override;

    // The panel's frame on the screen, without the shadow's margin.
    QRect frame() const { return m_frame; }
    // The window's frame on the screen, without the shadow's margin: the panel's frame, or the
    // room it is laid out in.
    QRect windowFrame() const { return m_windowFrame; }
    int resizeMs() const { return m_resizeMs; }
    int fadeMs() const { return m_fadeMs; }
    bool isCompositing() const { return m_isCompositing; }
    QQuickWindow* quickWindow() const { return m_window.get(); }
    QQuickItem* content() const { return m_content; }

    // The screen the user works on: the one holding the centre of the active window, else the
    // pointer's, else the primary; nothing when there is no screen.
    QScreen* userScreen() const;
    // Where a panel of `size` goes on `workArea`: centred, `bottomPadding` above its bottom.
    static QRect bottomCentre(QSize size, QRect workArea);
    // The pill drawn in a window of `size`: a rectangle with fully rounded ends.
    static QRegion pillRegion(QSize size);
    // The pixels a one-bit shape keeps of `rect` with its corners rounded by `radius` (at most
    // half its shorter side): every pixel the rectangle touches, but at a corner only those whose
    // centre lies within `radius + edgeReach` of the corner's circle. Reaching a little past the
    // drawn curve puts every outermost pixel of the shape on the surface's edge line, clear of the
    // smoothed step from the line to the surface inside it.
    static QRegion roundedRegion(const QRectF& rect, double radius);
    static constexpr double edgeReach = 0.75;
    // The surfaces the content draws, each a map of x, y, width, height, radius and whether it
    // takes clicks ("input", true unless said); the window is cut to them (or to the pill of its
    // size while there are none). Hints that only show take no clicks, so that they never
    // change where the pointer may click.
    Q_INVOKABLE void setShapes(const QVariantList& shapes);
    QRegion shape() const;
    QRegion inputShape() const;
    // A tooltip for `anchor` (an item's rectangle on the screen), in a window of its own above
    // the panel: the panel is too small to hold one, and a tip over the panel would cover its
    // controls and take the pointer from them.
    Q_INVOKABLE void showToolTip(const QRectF& anchor, const QString& text);
    Q_INVOKABLE void hideToolTip();
    // The tooltip's window while one shows, else nothing.
    FloatingPanelWindow* toolTip() const;
    // Where a tooltip of `size` goes: centred over `anchor`, `toolTipGap` above `panel`, inside
    // `screen`; below the panel when there is no room above.
    static QRect toolTipFrame(QSize size, const QRectF& anchor, const QRect& panel, const QRect& screen);
    static constexpr int toolTipGap = 6;

signals:
    void pillSizeChanged();
    void alphaChanged();
    void isCompositingChanged();

private:
    void watchCompositor();
    void readXEvents();
    void updateCompositing();
    void applyGeometry();
    void applyShape();
    // Where the panel's frame starts inside the window.
    QPoint contentOffset() const;
    // Gives the X server `bounding` as the window's shape (nothing: no shape), now or, while
    // frames are drawn, with the next frame.
    void setBoundingShape(std::optional<QRegion> bounding);
    void sendBoundingShape();
    void releaseServer();
    // The window's own outline: the pill, or the rounded rectangle of a set corner radius.
    QRegion outline() const;
    void setFrame(QSize size, std::optional<QRect> frame, std::optional<QRect> window);

    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_content;
    QQmlEngine& m_engine;
    std::unique_ptr<XcbConnection> m_xcb;
    xcb_atom_t m_compositorSelection = 0;
    QSize m_size;
    // The panel's own frame on the screen, without the shadow's margin.
    QRect m_frame;
    QRect m_windowFrame;
    // The largest panel laid out or reserved for.
    QSize m_room;
    // Enough for the HUD's pills and bubbles.
    int m_shadowMargin = 10;
    std::unique_ptr<FloatingPanelWindow> m_toolTip;
    int m_resizeMs = 0;
    double m_alpha = 1.0;
    int m_fadeMs = 0;
    bool m_ignoresMouseEvents = true;
    bool m_isCompositing = false;
    QRegion m_shapes;
    QRegion m_inputShapes;
    // The bounding shape for the next frame (nothing: none), set on the window's thread and taken
    // by the frame while that thread waits for it; the frame's copy is sent just before its pixels.
    struct BoundingShape {
        xcb_window_t window = XCB_NONE;
        std::optional<QRegion> region;
        // What the shape stops covering, on the screen, and what the screen showed there before
        // the window came.
        QRegion uncovered;
        ScreenPatch below;
    };
    static void send(xcb_connection_t* connection, const BoundingShape& bounding);
    // Fills in what `next` uncovers of the shape sent before it, which it replaces.
    void uncover(BoundingShape& next);
    std::optional<BoundingShape> m_pendingBounding;
    std::optional<BoundingShape> m_frameBounding;
    // The shape the X server was last given (nothing: none), in the order the frames send them.
    std::optional<QRegion> m_sentBounding;
    // What the screen showed under the window as it came; empty while a compositor runs.
    ScreenPatch m_below;
    // On the thread that draws: the server serves only this program until the frame ends.
    bool m_holdsServer = false;
    std::optional<int> m_cornerRadius;
};
