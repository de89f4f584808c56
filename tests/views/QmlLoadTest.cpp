/*
 * Loads each QML file found under the module's two resource roots and expects no message from it
 * at warning level or above. The test first builds one set of models, partly real and partly fake,
 * then gives each file its own engine and creates its root object in two stages, so that
 * properties can be filled by name in between. Messages reach one list per file by three ways: the
 * global message handler, the engine's warnings signal and the component's error list. The handler
 * and its two globals are set just before a file is loaded and put back right after it.
 */
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "views/SheetHost.h"
#include "views/settings/DictationModesSheet.h"
#include "views/settings/SystemSettingsView.h"

#include "app/KelvoraApp.h"
#include "foundation/NotificationCenter.h"
#include "models/AppSettings.h"
#include "panels/FloatingHUDController.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/PillIndicatorView.h"
#include "platform/linux/GrantedMicrophonePermission.h"
#include "services/AudioRecorderService.h"
#include "support/FakeDesktopSettings.h"
#include "panels/OverlayMenuModel.h"
#include "panels/PermissionExplainerController.h"
#include "platform/linux/MessageBoxAlertPresenter.h"
#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "services/InstantTTSService.h"
#include "services/NotesService.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakeReaderWindows.h"
#include "foundation/Scheduler.h"
#include "services/AuthService.h"
#include "services/DictationStore.h"
#include "services/InstantTTSService.h"
#include "support/TestDesktop.h"
#include "views/SheetHost.h"
#include "views/onboarding/OnboardingViewModel.h"
#include "views/AppLayout.h"
#include "platform/FileRevealer.h"
#include "platform/Pasteboard.h"
#include "platform/UrlOpener.h"
#include "views/DictationHistoryRow.h"
#include "theme/Theme.h"
#include "views/LibraryPreviewRow.h"
#include "views/MainView.h"

namespace {

// The program's module and its controls style.
const QStringList moduleRoots{QStringLiteral(":/qt-project.org/imports/Kelvora"),
                              QStringLiteral(":/qt-project.org/imports/KelvoraStyle")};

// The paths start with ":/", the form Qt uses for compiled-in resources; the test turns them into
// URLs by putting "qrc" in front.
QStringList moduleQmlFiles()
{
    QStringList files;
    for (const QString& root : moduleRoots) {
        QDirIterator it(root, {"*.qml"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    // QDirIterator promises no order, so sorting makes each run visit the files in the same
    // sequence.
    files.sort();
    return files;
}

// A Qt message handler is a plain function with no context argument, so what it needs has to sit
// in globals.
QtMessageHandler previousHandler = nullptr;
// Points at a list local to the test's loop while a file is loading, and is null the rest of the
// time.
QStringList* collected = nullptr;

void collectQmlMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The two levels are named one by one because the enum is not ordered by severity: QtInfoMsg
    // has the highest value, above QtFatalMsg.
    if (collected && type != QtDebugMsg && type != QtInfoMsg)
        collected->append(message);
    // Passing the message on keeps it in the normal output as well as in the list.
    previousHandler(type, context, message);
}

// Every QML file of the module loads and builds with no warning or error.
// Two files may use one property name for objects of different types: an object is given only
// to a property of its own type.
bool accepts(const QMetaProperty& property, const QVariant& value)
{
    // A type's own grouped property of the same name (a list's `section`) is not one to fill.
    if (!property.isWritable())
        return false;
    // Strings, booleans and maps are let through on writability alone; the class check below is
    // for QObject pointers.
    if (!(value.metaType().flags() & QMetaType::PointerToQObject))
        return true;
    // This is null when the property's type is not a QObject class, as with a QML "var" property,
    // and then any object is accepted.
    const QMetaObject* wanted = property.metaType().metaObject();
    QObject* object = value.value<QObject*>();
    // A subclass fits a property of its base class, but not the other way round. A null object
    // passes too, which the "content" entry relies on.
    return !wanted || !object || object->metaObject()->inherits(wanted);
}

TEST(QmlLoadTest, EveryFileLoadsWithoutWarnings)
{
    // The models are built once for all files, in an order where each comes after those passed to
    // it, and they outlive each engine made in the loop.
    TestDesktop desktop;
    NotificationCenter center;
    KelvoraApp app(desktop.desktop(), center, AppServices::shared());
    FloatingPanelWindow panel(app.engine());
    FloatingHUDController hud(panel, Scheduler::shared());
    GrantedMicrophonePermission microphone;
    AudioRecorderService recorder(AppSettings::shared(), microphone);
    FakeDesktopSettings desktopSettings;
    PillIndicatorView pill({hud, InstantTTSService::shared(), recorder, AppSettings::shared(), nullptr, desktopSettings,
                            Scheduler::shared()});
    FakeReaderWindows readerWindows;
    FakeKeyEventMonitor keys;
    FocusReaderController reader(readerWindows, keys, AppSettings::shared(), Scheduler::shared());
    // The reader gets a heading, a list and a body text before the view is built over it.
    reader.show(QStringLiteral("Title"), QStringLiteral("# Heading\n\n- item\n\nBody text."), std::nullopt, std::nullopt);
    FocusReaderView readerView(reader, AppSettings::shared(), InstantTTSService::shared(), NotesService::shared(), {});
    SheetHost sheetHost;
    OnboardingViewModel onboarding;
    SystemSettingsView systemModel;
    DictationModesSheet modesModel(AppSettings::shared());
    MainView mainView;
    AppLayout appLayout;
    MessageBoxAlertPresenter alerts{Theme::shared()};
    OverlayMenuModel overlayMenu(nullptr, {});
    PermissionExplainerController explainer(app.engine(), Scheduler::shared(), alerts,
                                            [](const QString&) { return QFuture<ContextProbe::Answer>(); }, nullptr);
    DictationHistoryRow dictationRow(DictationHistoryItem{}, DictationStore::shared(), Pasteboard::general(),
                                     FileRevealer::shared(), UrlOpener::shared());
    LibraryPreviewRow libraryRow(ContentItem{});
    // Keys are QML property names, so one entry serves each file whose root declares that name. A
    // new required property in some file needs an entry here. The "voice" and "entry" values take
    // the first element of a list, which must not be empty.
    const QVariantMap requiredProperties{
        {"root", QVariant::fromValue(&mainView)},
        {"model", QVariant::fromValue(&appLayout)},
        {"row", QVariant::fromValue(&dictationRow)},
        {"read", QVariant::fromValue(&libraryRow)},
        {"confetti", QVariant::fromValue(appLayout.confetti())},
        {"view", QVariant::fromValue(&readerView)},
        {"app", QVariant::fromValue(&app)},
        {"auth", QVariant::fromValue(&AuthService::shared())},
        {"settings", QVariant::fromValue(&AppSettings::shared())},
        {"store", QVariant::fromValue(&DictationStore::shared())},
        {"dictationStore", QVariant::fromValue(&DictationStore::shared())},
        {"tts", QVariant::fromValue(&InstantTTSService::shared())},
        {"host", QVariant::fromValue(&sheetHost)},
        {"content", QVariant::fromValue<QQmlComponent*>(nullptr)},
        {"hud", QVariant::fromValue(&hud)},
        {"panel", QVariant::fromValue(&panel)},
        {"pill", QVariant::fromValue(&pill)},
        {"onboarding", QVariant::fromValue(&onboarding)},
        {"systemModel", QVariant::fromValue(&systemModel)},
        {"ttsService", QVariant::fromValue(&InstantTTSService::shared())},
        {"voice", systemModel.voices().first()},
        {"entry", modesModel.rows().first()},
        {"isActive", true},
        {"section", QVariantMap()},
        {"shortcutRow", QVariantMap()},
        {"noteId", QStringLiteral("0F8B3C1E-2A4D-4E6F-8A9B-0C1D2E3F4A5B")},
        {"noteText", QStringLiteral("A note")},
        {"notePreview", QStringLiteral("A note")},
        {"isNoteCut", false},
        {"createdText", QStringLiteral("December 12, 2026")},
        {"explainer", QVariant::fromValue(&explainer)},
        {"appName", QStringLiteral("Firefox")},
        {"appIcon", QString()},
        {"ownIcon", QString()},
        {"placeholderSymbol", QStringLiteral("globe")},
        {"menu", QVariant::fromValue(&overlayMenu)},
        {"titleText", PillIndicatorView::silenceTitle()},
        {"hintText", PillIndicatorView::silenceHint()},
    };

    const QStringList files = moduleQmlFiles();
    // With no files the loop below would check nothing and the test would pass.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        QStringList messages;
        collected = &messages;
        previousHandler = qInstallMessageHandler(collectQmlMessages);
        {
            // The inner block destroys the object, the component and the engine, in that order,
            // while the handler is still installed, so warnings raised during teardown count as
            // well.
            QQmlEngine engine;
            // The engine also prints its warnings by default, so one warning may be listed twice;
            // that does no harm, as only an empty list passes.
            QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& warnings) {
                for (const QQmlError& warning : warnings)
                    messages.append(warning.toString());
            });
            QQmlComponent component(&engine, QUrl("qrc" + file));
            // beginCreate returns the object before its creation is finished, which is the time
            // when required properties can still be set. It returns null if the file could not be
            // loaded.
            std::unique_ptr<QObject> object(component.beginCreate(engine.rootContext()));
            if (object) {
                for (auto it = requiredProperties.begin(); it != requiredProperties.end(); ++it) {
                    // The index is -1 for a name the root does not have. Such entries are skipped,
                    // since setting them would itself be reported as an error.
                    const int index = object->metaObject()->indexOfProperty(it.key().toUtf8());
                    if (index >= 0 && accepts(object->metaObject()->property(index), it.value()))
                        component.setInitialProperties(object.get(), {{it.key(), it.value()}});
                }
                component.completeCreate();
                // Work that was queued during creation runs now, while its messages are still
                // collected.
                QCoreApplication::processEvents();
            }
            // Read after completeCreate, so that a required property left unset shows up here
            // beside load errors.
            for (const QQmlError& error : component.errors())
                messages.append(error.toString());
            // A non-fatal check, so that one broken file neither skips restoring the handler nor
            // stops the files after it.
            EXPECT_TRUE(object) << file.toStdString();
        }
        // Both globals are reset before "messages" goes out of scope; otherwise a later message
        // would be appended to a dead list.
        qInstallMessageHandler(previousHandler);
        collected = nullptr;
        EXPECT_TRUE(messages.isEmpty()) << file.toStdString() << ":\n" << messages.join('\n').toStdString();
    }
}

} // namespace
