#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <QRect>
#include <memory>
#include <optional>

#include "platform/ReaderWindows.h"

class AppSettings;
class InstantTTSService;
class NotesService;
class Pasteboard;
class SoundPlayer;
class UrlOpener;
class QQuickView;
class QScreen;
class QWindow;
class FocusReaderView;
class QQmlComponent;

// Reader windows as Qt Quick views with the window manager's own title bar (so the user can
// move, resize and close them), kept above the other windows. Each view hosts a new reader
// view on the application's QML engine.
class QuickReaderWindows final : public ReaderWindows {
public:
    // The clipboard, sounds and browser are those the reader's AI actions hand the text to.
    QuickReaderWindows(AppSettings& settings, InstantTTSService& readAloud, NotesService& notes);
    QuickReaderWindows(AppSettings& settings, InstantTTSService& readAloud, NotesService& notes, Pasteboard& pasteboard,
                       SoundPlayer& sounds, UrlOpener& opener);
    ~QuickReaderWindows() override;

    // The engine the application's windows use; until one is given the windows share one of
    // their own.
    static void setApplicationEngine(QQmlEngine* engine);
    // Loads the reader's QML on the application's engine, on the engine's loader thread, and keeps
    // it loaded: the session's first reader window then opens as fast as the later ones. Returns
    // the loading component (null without an application engine); safe to call more than once.
    static QQmlComponent* prepare();
    // A panel that floats over the other windows (the read-aloud bar at the bottom of the
    // screen): while it is shown, each reader window keeps its own content above it.
    void keepClearOf(QWindow* panel);

    std::unique_ptr<ReaderWindow> create(FocusReaderController& controller, std::function<void()> onClose,
                                         const Options& options) override;
    bool applicationHasFocus() const override;
    bool popupHasKeyboard() const override;

    // The screen the user works on: the one holding the centre of the active window, else the
    // pointer, else the primary screen.
    static QScreen* mainScreen(std::optional<QPoint> activeWindowCentre, QPoint pointer);
    // Where the window's frame goes on a screen whose free area is `available`.
    static QRect readerFrame(const QRect& available, bool fullViewport);
    // How much of the bottom of a window at `window` keeps clear of a panel at `panel` (both on
    // the screen): from the panel's top, less a small gap, to the window's bottom; none when the
    // panel is elsewhere.
    static int coveredBottom(const QRect& window, const QRect& panel);

private:
    QQmlEngine& engine();
    // Keeps `readerView`'s content clear of the panel as either window moves, resizes, shows or hides.
    void followPanel(QQuickView* view, FocusReaderView* readerView);

    AppSettings& m_settings;
    InstantTTSService& m_readAloud;
    NotesService& m_notes;
    Pasteboard& m_pasteboard;
    SoundPlayer& m_sounds;
    UrlOpener& m_opener;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    QPointer<QWindow> m_panel;
};
