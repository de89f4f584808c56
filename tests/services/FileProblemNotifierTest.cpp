#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "platform/linux/FreedesktopNotificationPresenter.h"
#include "platform/linux/MessageBoxAlertPresenter.h"
#include "services/FileProblemNotifier.h"
#include "services/NotesService.h"
#include "services/NotificationService.h"
#include "support/FakeNotificationServer.h"
#include "support/FileOnDisk.h"
#include "support/LogCapture.h"
#include "support/ScratchMount.h"
#include "theme/Theme.h"

namespace {

// The notices reach a notification server of the test session's bus, as the program's do; the
// program's alerts stay away while the server shows them.
class FileProblemNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs the test session's D-Bus";
        ASSERT_TRUE(server.isRunning());
    }

    // The notices the server has shown, once every notice sent so far has reached it: a marker
    // sent after them on the same connection arrives after them.
    QList<FakeNotificationServer::Shown> shown()
    {
        const QString marker = QStringLiteral("marker %1").arg(++m_markers);
        notifications.sendNotification(marker, QString(), marker);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !server.shown.isEmpty() && server.shown.last().summary == marker; }));
        QList<FakeNotificationServer::Shown> notices = server.shown;
        notices.removeIf([](const auto& notice) { return notice.summary.startsWith(u"marker "); });
        EXPECT_EQ(alerts.current(), nullptr) << "told twice";
        return notices;
    }

    FakeNotificationServer server;
    FreedesktopNotificationPresenter presenter;
    NotificationService notifications{presenter};
    MessageBoxAlertPresenter alerts{Theme::shared()};
    FileProblemNotifier notifier{[this]() -> NotificationService& { return notifications; },
                                 [this]() -> AlertPresenter& { return alerts; }};
    LogCapture log;

private:
    int m_markers = 0;
};

// ---- a disk that refuses writes ----

// One store of the user's files on the scratch disk, used as the program uses it. Change n is
// the user's n-th change (a word for the dictation vocabulary, a note in the list).
class StoreOnDisk {
public:
    virtual ~StoreOnDisk() = default;
    // The file that each change rewrites.
    virtual QString file() const = 0;
    virtual void change(int n) = 0;
    // Changes 1 to n, as the running program has them.
    virtual bool holdsInMemory(int n) const = 0;
    // Changes 1 to n, as a new start would read them from the disk.
    virtual bool holdsOnDisk(int n) const = 0;
};

QStringList words(int n)
{
    QStringList list;
    for (int i = 1; i <= n; ++i)
        list.append(QStringLiteral("word%1").arg(i));
    return list;
}

// The settings file, changed through the settings store.
class SettingsOnDisk final : public StoreOnDisk {
public:
    SettingsOnDisk(const QString& folder, FileProblemNotifier& notifier)
        : m_defaults(folder + QStringLiteral("/defaults.json"))
    {
        notifier.watch(m_defaults);
    }
    QString file() const override { return m_defaults.filePath(); }
    void change(int n) override { m_settings.setCustomVocabulary(words(n)); }
    bool holdsInMemory(int n) const override { return m_settings.customVocabulary() == words(n); }
    bool holdsOnDisk(int n) const override
    {
        UserDefaults reloaded(file());
        NotificationCenter center;
        return AppSettings(reloaded, center).customVocabulary() == words(n);
    }

private:
    UserDefaults m_defaults;
    NotificationCenter m_center;
    AppSettings m_settings{m_defaults, m_center};
};

QString noteId(int n)
{
    return QStringLiteral("note-%1").arg(n);
}

// Newest first, as the list and its index keep them.
QStringList noteIds(int n)
{
    QStringList list;
    for (int i = n; i >= 1; --i)
        list.append(noteId(i));
    return list;
}

// The notes index in the data folder, rewritten with every note the list takes in.
class NotesOnDisk final : public StoreOnDisk {
public:
    NotesOnDisk(const QString& folder, FileProblemNotifier& notifier)
        : m_service(folder, [](const std::function<void()>& step) { step(); })
    {
        notifier.watch(m_service);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_service.isLoading(); }));
    }
    QString file() const override { return m_service.indexPath(); }
    void change(int n) override
    {
        Note note;
        note.id = noteId(n);
        note.content = QStringLiteral("Note %1").arg(n);
        note.createdAt = note.updatedAt = QDateTime::currentDateTimeUtc();
        m_service.insertNote(note);
    }
    bool holdsInMemory(int n) const override
    {
        QStringList listed;
        for (const Note& note : m_service.notes())
            listed.append(note.id);
        return listed == noteIds(n);
    }
    bool holdsOnDisk(int n) const override
    {
        QStringList indexed;
        const QJsonObject index = QJsonDocument::fromJson(fileContents(file())).object();
        for (const QJsonValue& entry : index.value(QStringLiteral("notes")).toArray())
            indexed.append(entry.toObject().value(QStringLiteral("id")).toString());
        return indexed == noteIds(n);
    }

private:
    NotesService m_service;
};

struct DiskCase {
    const char* name;
    std::function<std::unique_ptr<StoreOnDisk>(const QString& folder, FileProblemNotifier&)> open;
    std::function<bool(ScratchMount&)> breakDisk;
    std::function<bool(ScratchMount&)> repairDisk;
    const char* reason;
};

template <typename Store>
std::unique_ptr<StoreOnDisk> open(const QString& folder, FileProblemNotifier& notifier)
{
    return std::make_unique<Store>(folder, notifier);
}

const DiskCase diskCases[] = {
    {"settings, full disk", open<SettingsOnDisk>, &ScratchMount::fill, &ScratchMount::makeRoom,
     "No space left on device"},
    {"settings, read-only disk", open<SettingsOnDisk>, [](ScratchMount& m) { return m.setReadOnly(true); },
     [](ScratchMount& m) { return m.setReadOnly(false); }, "Read-only file system"},
    {"notes, full disk", open<NotesOnDisk>, &ScratchMount::fill, &ScratchMount::makeRoom, "No space left on device"},
    {"notes, read-only disk", open<NotesOnDisk>, [](ScratchMount& m) { return m.setReadOnly(true); },
     [](ScratchMount& m) { return m.setReadOnly(false); }, "Read-only file system"},
};

// The disk refuses two changes: the file stays as it was byte for byte, the user is told once,
// naming the folder, and the program goes on with both changes. Once the disk takes writes
// again, the next change saves all three; a new failure after that is told again.
TEST_F(FileProblemNotifierTest, AFullOrReadOnlyDiskKeepsTheFileTellsOnceAndSavesLater)
{
    for (const DiskCase& c : diskCases) {
        SCOPED_TRACE(c.name);
        ScratchMount disk;
        if (!disk.isMounted())
            GTEST_SKIP() << disk.error().toStdString();
        server.shown.clear();
        const QString folder = disk.path();
        const std::unique_ptr<StoreOnDisk> store = c.open(folder, notifier);
        const QByteArray before = fileContents(store->file());
        ASSERT_FALSE(before.isEmpty());

        ASSERT_TRUE(c.breakDisk(disk));
        store->change(1);
        store->change(2);

        EXPECT_EQ(fileContents(store->file()), before);
        EXPECT_TRUE(store->holdsInMemory(2));
        QList<FakeNotificationServer::Shown> notices = shown();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0].summary, "Kelvora cannot save your changes");
        EXPECT_TRUE(notices[0].body.contains(QStringLiteral("Saving in %1 failed (%2").arg(folder, c.reason)))
            << notices[0].body.toStdString();

        ASSERT_TRUE(c.repairDisk(disk));
        store->change(3);
        EXPECT_TRUE(store->holdsOnDisk(3));
        EXPECT_EQ(fileMode(store->file()), 0600);
        EXPECT_FALSE(notifier.isFailing(folder));
        EXPECT_TRUE(log.contains(QStringLiteral("[Storage] Saving in %1 works again").arg(folder)));

        ASSERT_TRUE(c.breakDisk(disk));
        store->change(4);
        EXPECT_EQ(shown().size(), 2);
        ASSERT_TRUE(c.repairDisk(disk));
    }
}

// ---- a settings file that cannot be read at start ----

struct UnreadableCase {
    const char* name;
    bool hasLastGood;
    bool fileInTheWay; // a folder where the file belongs: it cannot even be opened
    const char* summary;
    const char* start;
    const char* kept;
};

const UnreadableCase unreadableCases[] = {
    {"corrupt, with a last good copy", true, false, "Kelvora restored your settings",
     "Kelvora started from the copy it kept of your last saved settings.", " The unreadable file is kept as "},
    {"corrupt, without a copy", false, false, "Kelvora could not read your settings",
     "No earlier copy was found: Kelvora starts with its default settings.", " The unreadable file is kept as "},
    {"cannot be opened", true, true, "Kelvora restored your settings",
     "Kelvora started from the copy it kept of your last saved settings.",
     " Changes will not be saved until the file can be read."},
};

TEST_F(FileProblemNotifierTest, AnUnreadableSettingsFileIsToldAtStart)
{
    for (const UnreadableCase& c : unreadableCases) {
        SCOPED_TRACE(c.name);
        server.shown.clear();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        {
            UserDefaults previousStart(path);
            previousStart.setString(QStringLiteral("themeMode"), QStringLiteral("dark"));
        }
        if (!c.hasLastGood)
            ASSERT_TRUE(QFile::remove(path + QStringLiteral(".last-good")));
        ASSERT_TRUE(QFile::remove(path));
        if (c.fileInTheWay)
            ASSERT_TRUE(QDir().mkdir(path));
        else
            ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)); // empty, as a full disk once left it

        UserDefaults defaults(path);
        notifier.watch(defaults);
        defaults.setBool(QStringLiteral("changed"), true);

        const QList<FakeNotificationServer::Shown> notices = shown();
        ASSERT_EQ(notices.size(), 1) << "a file left in place needs no second notice for the failing save";
        EXPECT_EQ(notices[0].summary, c.summary);
        const QString body = notices[0].body;
        EXPECT_TRUE(body.startsWith(QStringLiteral("The settings file %1 could not be read. %2%3")
                                        .arg(path, QString::fromUtf8(c.start), QString::fromUtf8(c.kept))))
            << body.toStdString();
        if (defaults.unreadableFile()->movedTo) {
            EXPECT_TRUE(body.endsWith(*defaults.unreadableFile()->movedTo + u'.')) << body.toStdString();
        }
        EXPECT_EQ(defaults.string(QStringLiteral("themeMode")),
                  c.hasLastGood ? std::optional(QStringLiteral("dark")) : std::nullopt);
    }
}

// Where no notification server runs, the desktop shows nothing: the same notice comes as the
// program's own alert, once.
TEST(FileProblemNotifierWithoutServerTest, TheNoticeComesAsAnAlert)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs the test session's D-Bus";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        UserDefaults previousStart(path);
        previousStart.setString(QStringLiteral("themeMode"), QStringLiteral("dark"));
    }
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    FreedesktopNotificationPresenter presenter;
    NotificationService notifications{presenter};
    MessageBoxAlertPresenter alerts{Theme::shared()};
    int presented = 0;
    FileProblemNotifier notifier{[&]() -> NotificationService& { return notifications; },
                                 [&]() -> AlertPresenter& {
                                     ++presented;
                                     return alerts;
                                 }};
    LogCapture log;

    UserDefaults defaults(path);
    notifier.watch(defaults);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.current() && alerts.current()->isVisible(); }));
    EXPECT_EQ(log.withPrefix(QStringLiteral("[Notification] Failed to send: ")).size(), 1);
    QMessageBox* box = alerts.current();
    EXPECT_EQ(box->text(), QStringLiteral("Kelvora restored your settings"));
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("The settings file %1 could not be read. Kelvora "
                                                                 "started from the copy it kept")
                                                      .arg(path)))
        << box->informativeText().toStdString();
    EXPECT_EQ(presented, 1);
    box->close();
}

} // namespace
