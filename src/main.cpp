#include <QApplication>
#include <QQuickWindow>
#include <QStringDecoder>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/KelvoraApp.h"
#include "foundation/Files.h"
#include "foundation/FreedMemory.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "platform/SoundPlayer.h"
#include "platform/Pasteboard.h"
#include "platform/linux/DBusInstanceHandover.h"
#include "platform/HotkeyRegistrar.h"
#include "theme/ProgramIcon.h"
#include "platform/linux/TerminationSignals.h"
#include "services/SupabaseService.h"
#include "theme/AccessibleItems.h"
#include "theme/ButtonKeys.h"
#include "theme/ControlsStyle.h"

namespace {

// Addresses given on the command line, taken from the raw bytes: an argument that is not
// valid UTF-8 is dropped rather than turned into replacement characters.
QStringList urlArguments(int argc, char** argv)
{
    QStringList urls;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        if (bytes.startsWith('-'))
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(bytes);
        if (!decoder.hasError())
            urls.append(text);
    }
    return urls;
}

// Runs `callback` once after the window's first frame is on screen: on the thread that drew it
// with a direct connection, on the main thread with a queued one.
void afterFirstFrame(QQuickWindow* window, Qt::ConnectionType connectionType, std::function<void()> callback)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection, callback = std::move(callback)] {
        QObject::disconnect(*connection);
        callback();
    }, connectionType);
}

// Start-up frees much of what it allocated (the QML compiled, the types registered), which the C
// library would keep for the whole session: it goes back once the first window is drawn.
void releaseStartUpMemory(QQuickWindow* window)
{
    if (window)
        afterFirstFrame(window, Qt::QueuedConnection, &FreedMemory::release);
}

// For the start-up benchmark: one line on stdout when the main window's first frame is on screen.
void reportFirstFrame(QQuickWindow* window)
{
    if (!window || qEnvironmentVariableIsEmpty("KELVORA_REPORT_FIRST_FRAME"))
        return;
    afterFirstFrame(window, Qt::AutoConnection, [] {
        std::printf("first-frame\n");
        std::fflush(stdout);
    });
}

// Qt Quick packs a window's small images into one texture sized after the window: a 2048 by 1024
// texture (8 MB, held in the program's own memory where the GL driver renders in software) for a
// main window that shows a handful of icons. A 512-pixel atlas holds those; a larger image gets a
// texture of its own. A size set in the environment is kept.
void limitTextureAtlas()
{
    for (const char* side : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"}) {
        if (!qEnvironmentVariableIsSet(side))
            qputenv(side, "512");
    }
}

// A save cut short by a crash or a kill leaves its temporary file, which may hold a whole
// dictation history the user deletes later: it goes at the next start. A save that another
// running instance has under way keeps its file.
void removeLeftoverSaves()
{
    int removed = 0;
    for (const QString& folder : {Paths::configDirectory(), Paths::applicationSupport()})
        removed += Files::removeLeftoverSaves(folder);
    if (removed > 0)
        Log::line(QStringLiteral("Storage"), QStringLiteral("Removed %1 files of saves cut short").arg(removed));
}

} // namespace

int main(int argc, char** argv)
{
    FreedMemory::returnLargeBlocksAtOnce();
    limitTextureAtlas();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvora"));
    QApplication::setApplicationVersion(QStringLiteral(KELVORA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kelvora"));
    QApplication::setWindowIcon(ProgramIcon::icon());
    const QStringList urls = urlArguments(argc, argv);

    DBusInstanceHandover handover;
    if (!handover.claim() && handover.handOver(urls))
        return 0;

    QObject::connect(&application, &QCoreApplication::aboutToQuit, &handover, &DBusInstanceHandover::stepDown);
    removeLeftoverSaves();
    TerminationSignals terminationSignals;
    useKelvoraStyle();
    useAccessibleItems();
    useReturnForFocusedButtons();
    HotkeyRegistrar& hotkeys = HotkeyRegistrar::system();
    KelvoraApp app(Desktop{Pasteboard::general(), hotkeys, SoundPlayer::shared()}, NotificationCenter::shared(), AppServices::shared());
    QObject::connect(&handover, &InstanceHandover::urlsReceived, &app, &KelvoraApp::openURLs);
    app.launch();
    reportFirstFrame(app.mainWindow());
    releaseStartUpMemory(app.mainWindow());
    if (!urls.isEmpty())
        app.openURLs(urls);
    const int status = application.exec();
    // Last, once the windows are gone and every other step of the quit has run: a session being
    // refreshed is kept, or the next start finds its refresh token spent.
    SupabaseService::shared().auth().keepSessionBeforeQuit();
    return status;
}
