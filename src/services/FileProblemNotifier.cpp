/*
 * Tells the user about settings that could not be read and about folders that cannot be saved in.
 * Outcomes arrive through the observer set by watch() or by direct calls to saveFailed() and
 * saved(), and m_failingFolders remembers which folders are in trouble, so a series of failures
 * leads to one notice. Every notice goes through tell(), which tries a notification first and
 * falls back to an alert.
 */
#include "services/FileProblemNotifier.h"

#include <QFileInfo>
#include <QPointer>

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "services/NotificationService.h"

namespace {
const QString tag = QStringLiteral("Storage");
} // namespace

FileProblemNotifier::FileProblemNotifier(Notifications notifications, Alerts alerts, QObject* parent)
    : QObject(parent), m_notifications(std::move(notifications)), m_alerts(std::move(alerts))
{
}

UserDefaults& FileProblemNotifier::watch(UserDefaults& defaults)
{
    // Folders are compared as plain text, so other callers of saveFailed() and saved() have to
    // pass the same absolute form for the same folder.
    const QString folder = QFileInfo(defaults.filePath()).absolutePath();
    // The observer holds a plain pointer to this notifier, which therefore has to live for as long
    // as the settings may report a save.
    defaults.setSaveObserver([this, folder](const std::optional<QString>& error) {
        if (error)
            saveFailed(folder, *error);
        else
            saved(folder);
    });
    if (const std::optional<UserDefaults::UnreadableFile> unreadable = defaults.unreadableFile()) {
        tellUnreadable(defaults.filePath(), *unreadable);
        // A file left in place is never written over: that notice already says changes are not saved.
        if (!unreadable->movedTo)
            m_failingFolders.insert(folder);
    }
    return defaults;
}

void FileProblemNotifier::saveFailed(const QString& folder, const QString& error)
{
    // Three failed writes in a row give one notice; after a successful save clears the folder, the
    // next failure is told again.
    if (m_failingFolders.contains(folder))
        return;
    m_failingFolders.insert(folder);
    Log::line(tag, QStringLiteral("Cannot save in %1: %2").arg(folder, error));
    tell(QStringLiteral("Kelvora cannot save your changes"),
         QStringLiteral("Saving in %1 failed (%2). Your changes stay in use while Kelvora runs and are saved as soon "
                        "as the folder can be written again.")
             .arg(folder, error),
         QStringLiteral("save-failed"));
}

void FileProblemNotifier::saved(const QString& folder)
{
    // remove() is true only if the folder was marked as failing, so ordinary saves leave no log
    // line.
    if (m_failingFolders.remove(folder))
        Log::line(tag, QStringLiteral("Saving in %1 works again").arg(folder));
}

void FileProblemNotifier::tellUnreadable(const QString& file, const UserDefaults::UnreadableFile& unreadable)
{
    // The two outcomes are independent: whether a copy was restored decides the title and this
    // sentence, and whether the bad file was moved decides the next one.
    const QString start = unreadable.restoredFrom
                              ? QStringLiteral("Kelvora started from the copy it kept of your last saved settings.")
                              : QStringLiteral("No earlier copy was found: Kelvora starts with its default settings.");
    const QString kept = unreadable.movedTo
                             ? QStringLiteral(" The unreadable file is kept as %1.").arg(*unreadable.movedTo)
                             : QStringLiteral(" Changes will not be saved until the file can be read.");
    tell(unreadable.restoredFrom ? QStringLiteral("Kelvora restored your settings")
                                 : QStringLiteral("Kelvora could not read your settings"),
         QStringLiteral("The settings file %1 could not be read. ").arg(file) + start + kept,
         QStringLiteral("settings-unreadable"));
}

// Once, either way: the alert only where the notification did not appear. The alert comes on a
// later turn: without a session bus the answer comes at once, while the settings file is still
// being read, and the alert takes its colours from those settings.
void FileProblemNotifier::tell(const QString& title, const QString& body, const QString& identifier)
{
    // The answer may come after this object is gone, so the callback holds a guarded pointer and
    // checks it first.
    m_notifications().sendNotification(title, body, identifier, [self = QPointer(this), title, body](bool shown) {
        if (!self || shown)
            return;
        Scheduler::shared().later(self, [self, title, body] {
            self->m_alerts().present({AlertPresenter::Style::warning, title, body, {QStringLiteral("OK")}}, {});
        });
    });
}
