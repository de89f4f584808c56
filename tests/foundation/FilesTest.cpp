#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/Files.h"
#include "foundation/JsonFile.h"

namespace {

void touch(const QString& path)
{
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

} // namespace
