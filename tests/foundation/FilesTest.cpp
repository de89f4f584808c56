#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "ScopedXdgHome.h"
#include "foundation/Files.h"
#include "foundation/JsonFile.h"
#include "foundation/Paths.h"
#include "support/FileOnDisk.h"
#include "support/ScratchMount.h"

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(Files, SafeFileNamesCannotLeaveTheirFolder)
{
    for (const QString& name : {QStringLiteral("note.json"), QStringLiteral(".hidden"), QStringLiteral("..json"),
                                QStringLiteral("a\\b"), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")})
        EXPECT_TRUE(Files::isSafeFileName(name)) << name.toStdString();
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                QStringLiteral("../x"), QStringLiteral("/"), QStringLiteral("a") + QChar(u'\0')})
        EXPECT_FALSE(Files::isSafeFileName(name)) << name.toStdString();
}

// Files only, hidden ones too, links followed, no recursion, in name order whatever the
// order of creation.
TEST(Files, ListingIsSortedRegularFilesOnly)
{
    QTemporaryDir dir;
    for (const char* name : {"b", "a", ".hidden", "B", "c.json"})
        touch(dir.filePath(QString::fromLatin1(name)));
    QDir(dir.path()).mkpath(QStringLiteral("sub/inner"));
    touch(dir.filePath(QStringLiteral("sub/inner/deep")));
    QFile::link(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("link")));
    QFile::link(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("dangling")));
    QFile::link(dir.filePath(QStringLiteral("sub")), dir.filePath(QStringLiteral("folderlink")));

    QString error;
    EXPECT_EQ(Files::listFiles(dir.path(), &error),
              QStringList({".hidden", "B", "a", "b", "c.json", "link"}));

    for (const QString& notAFolder : {dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("none"))}) {
        EXPECT_EQ(Files::listFiles(notAFolder, &error), std::nullopt);
        EXPECT_TRUE(error.endsWith(notAFolder)) << error.toStdString();
    }
}

TEST(Files, MakeFolderFailsOnAFileInTheWay)
{
    QTemporaryDir dir;
    EXPECT_TRUE(Files::makeFolder(dir.filePath(QStringLiteral("x/y"))));
    EXPECT_TRUE(Files::makeFolder(dir.filePath(QStringLiteral("x/y"))));
    touch(dir.filePath(QStringLiteral("file")));
    QString error;
    EXPECT_FALSE(Files::makeFolder(dir.filePath(QStringLiteral("file")), &error));
    EXPECT_FALSE(Files::makeFolder(dir.filePath(QStringLiteral("file/below")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(JsonFile, EscapesEverySlashAndParsesBack)
{
    const QJsonObject object{{QStringLiteral("b/c"), QStringLiteral("https://x.org/a")},
                             {QStringLiteral("a"), QStringLiteral("\\/ and \"/\"")}};
    const QByteArray bytes = JsonFile::encode(object);
    EXPECT_EQ(bytes, QByteArray(R"({
    "a": "\\\/ and \"\/\"",
    "b\/c": "https:\/\/x.org\/a"
}
)"));
    EXPECT_EQ(QJsonDocument::fromJson(bytes).object(), object);

    QTemporaryDir dir;
    QString error;
    EXPECT_TRUE(JsonFile::write(dir.filePath(QStringLiteral("f.json")), object, &error));
    EXPECT_FALSE(JsonFile::write(dir.filePath(QStringLiteral("none/f.json")), object, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The files hold the user's settings and notes: the user's alone, whatever they were before and
// whatever the umask lets through. Only folders made here are narrowed; existing ones keep theirs.
TEST(Files, WrittenFilesAndNewFoldersAreTheUsersAlone)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("existing.json"));
    touch(existing);
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0644), 0);
    ASSERT_TRUE(Files::writeAtomically(existing, "{}"));
    ASSERT_TRUE(Files::writeAtomically(dir.filePath(QStringLiteral("new.json")), "{}"));
    ASSERT_TRUE(Files::makeFolder(dir.filePath(QStringLiteral("made/inner"))));

    ScopedXdgHome home;
    const std::pair<QString, int> expected[] = {
        {existing, 0600},
        {dir.filePath(QStringLiteral("new.json")), 0600},
        {dir.filePath(QStringLiteral("made")), 0700},
        {dir.filePath(QStringLiteral("made/inner")), 0700},
        {Paths::configDirectory(), 0700},
        {home.configHome(), 0700},
        {Paths::applicationSupport(), 0700},
        {home.dataHome(), 0700},
    };
    for (const auto& [path, mode] : expected)
        EXPECT_EQ(fileMode(path), mode) << std::oct << fileMode(path) << " " << path.toStdString();

    const QString wide = home.root() + QStringLiteral("/wide");
    ASSERT_TRUE(QDir().mkpath(wide));
    ASSERT_EQ(::chmod(QFile::encodeName(wide).constData(), 0755), 0);
    ASSERT_TRUE(Files::makeFolder(home.root() + QStringLiteral("/wide/narrow")));
    EXPECT_EQ(fileMode(wide), 0755);
    EXPECT_EQ(fileMode(home.root() + QStringLiteral("/wide/narrow")), 0700);
}

TEST(Files, WritingThroughALinkReplacesTheFileItNames)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.json"));
    const QString link = dir.filePath(QStringLiteral("link.json"));
    touch(target);
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(Files::writeAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(fileContents(target), "new");
}

// A disk that refuses the write leaves the old file byte for byte and no temporary file; once
// the disk takes writes again, the next write goes through. (Qt's QSaveFile, on a full disk,
// replaced the file with an empty one and reported success.)
TEST(Files, AWriteTheDiskRefusesKeepsTheOldFile)
{
    struct Case {
        const char* name;
        bool (*breakDisk)(ScratchMount&);
        bool (*repairDisk)(ScratchMount&);
        const char* reason;
    };
    const Case cases[] = {
        {"full", [](ScratchMount& m) { return m.fill(); }, [](ScratchMount& m) { return m.makeRoom(); },
         "No space left on device"},
        {"read-only", [](ScratchMount& m) { return m.setReadOnly(true); },
         [](ScratchMount& m) { return m.setReadOnly(false); }, "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchMount disk;
        if (!disk.isMounted())
            GTEST_SKIP() << disk.error().toStdString();
        const QString path = disk.filePath(QStringLiteral("defaults.json"));
        const QByteArray old = QByteArray(3000, 'o');
        ASSERT_TRUE(Files::writeAtomically(path, old));
        ASSERT_TRUE(c.breakDisk(disk));

        // Small enough to sit in a write buffer, and larger than one page.
        for (const QByteArray& bytes : {QByteArray(500, 'n'), QByteArray(9000, 'n')}) {
            QString error;
            EXPECT_FALSE(Files::writeAtomically(path, bytes, &error));
            EXPECT_EQ(error, QString::fromLatin1(c.reason) + QStringLiteral(": ") + path);
            EXPECT_EQ(fileContents(path), old);
            EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList({"defaults.json"}));
        }

        ASSERT_TRUE(c.repairDisk(disk));
        EXPECT_TRUE(Files::writeAtomically(path, "new"));
        EXPECT_EQ(fileContents(path), "new");
    }
}

// The files a settings folder and a data folder hold, relative to `root`, in name order.
QStringList filesUnder(const QString& root)
{
    QStringList names;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(root).relativeFilePath(it.next()));
    names.sort();
    return names;
}

// The temporary files of saves cut short go, in subfolders too, those of earlier versions
// included; the file of a save still running (its lock held) stays until it is let go, and so do
// the program's own files and the copies people name with a word or a date.
TEST(Files, LeftoverSavesGoButARunningSaveAndTheUsersCopiesStay)
{
    QTemporaryDir dir;
    const QStringList leftovers = {
        "Kelvora/defaults.json.saving-a1B2c3",
        "Kelvora/defaults.json.Xy7z9Q",
        "Kelvora/defaults.json.last-good.q9W8e7",
        "Kelvora/defaults.json.unreadable-20260101-120000.saving-Ab12Cd",
        "data/notes_index.json.saving-000000",
        "data/notes/6F9619FF.json.k3LmN0",
        "data/digests/D1.json.saving-zzzzzz",
    };
    const QStringList kept = {
        "Kelvora/defaults.json",
        "Kelvora/defaults.json.240105",
        "Kelvora/defaults.json.BACKUP",
        "Kelvora/defaults.json.backup",
        "Kelvora/defaults.json.last-good",
        "Kelvora/defaults.json.unreadable-20260101-120000",
        "data/Dictations/U1/dictation_1767268800.25.m4a",
        "data/Dictations/U1/dictation_1767268800.m4a.Ab12Cd",
        "data/digests/D1.json",
        "data/digests/D2.json.saving-Run123",
        "data/notes/6F9619FF.json",
    };
    for (const QString& name : leftovers + kept)
        touch(dir.filePath(name));
    // A save under way in another instance holds its file locked.
    const int running = ::open(QFile::encodeName(dir.filePath("data/digests/D2.json.saving-Run123")), O_RDWR);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);

    EXPECT_EQ(Files::removeLeftoverSaves(dir.path()), leftovers.size());
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(filesUnder(dir.path()), expected);

    ::close(running);
    EXPECT_EQ(Files::removeLeftoverSaves(dir.path()), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("data/digests/D2.json.saving-Run123")));
}

} // namespace
