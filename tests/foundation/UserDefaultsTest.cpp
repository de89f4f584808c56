#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

#include "ScopedXdgHome.h"
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"
#include "support/FileMode.h"
#include "support/FilesHolding.h"
#include "support/VirtualScheduler.h"

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("defaults.json")); }
    QString folder() const { return m_dir.path(); }

    void writeFile(const QByteArray& bytes) const { writeFile(bytes, path()); }
    static void writeFile(const QByteArray& bytes, const QString& filePath)
    {
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readFile(const QString& filePath)
    {
        QFile file(filePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Files beside defaults.json that hold a moved-aside unreadable file.
    QStringList movedAside() const
    {
        return QDir(folder()).entryList({QStringLiteral("defaults.json.unreadable-*")}, QDir::Files, QDir::Name);
    }

private:
    QTemporaryDir m_dir;
};

// What each typed reader returns for `key`, "-" for nothing.
QStringList readings(const UserDefaults& defaults, const QString& key)
{
    auto show = [](const auto& value) -> QString {
        if (!value)
            return QStringLiteral("-");
        using T = std::decay_t<decltype(*value)>;
        if constexpr (std::is_same_v<T, bool>)
            return *value ? QStringLiteral("true") : QStringLiteral("false");
        else if constexpr (std::is_same_v<T, QByteArray>)
            return QStringLiteral("0x") + QString::fromLatin1(value->toHex());
        else if constexpr (std::is_same_v<T, QString>)
            return u'"' + *value + u'"';
        else
            return QString::number(*value);
    };
    return {show(defaults.boolean(key)), show(defaults.integer(key)), show(defaults.doubleValue(key)),
            show(defaults.string(key)), show(defaults.data(key))};
}

} // namespace

TEST_F(UserDefaultsTest, ValuesKeepTheirTypeAndOtherReadersGetNothing)
{
    struct Case {
        const char* key;
        std::function<bool(UserDefaults&, const QString&)> write;
        UserDefaults::Type type;
        QStringList expected; // bool, integer, double, string, data
    };
    const Case cases[] = {
        {"bool", [](UserDefaults& d, const QString& k) { return d.setBool(k, true); }, UserDefaults::Type::Bool,
         {"true", "-", "-", "-", "-"}},
        {"integer", [](UserDefaults& d, const QString& k) { return d.setInteger(k, 42); }, UserDefaults::Type::Integer,
         {"-", "42", "42", "-", "-"}},
        {"double", [](UserDefaults& d, const QString& k) { return d.setDouble(k, 2.5); }, UserDefaults::Type::Double,
         {"-", "-", "2.5", "-", "-"}},
        {"wholeDouble", [](UserDefaults& d, const QString& k) { return d.setDouble(k, -3.0); },
         UserDefaults::Type::Double, {"-", "-3", "-3", "-", "-"}},
        {"hugeDouble", [](UserDefaults& d, const QString& k) { return d.setDouble(k, 1e300); },
         UserDefaults::Type::Double, {"-", "-", "1e+300", "-", "-"}},
        {"string", [](UserDefaults& d, const QString& k) { return d.setString(k, QStringLiteral("1")); },
         UserDefaults::Type::String, {"-", "-", "-", "\"1\"", "-"}},
        {"data", [](UserDefaults& d, const QString& k) { return d.setData(k, QByteArray("\x00\xff", 2)); },
         UserDefaults::Type::Data, {"-", "-", "-", "-", "0x00ff"}},
    };

    UserDefaults defaults(path());
    for (const Case& c : cases) {
        ASSERT_TRUE(c.write(defaults, QString::fromLatin1(c.key))) << c.key;
        EXPECT_EQ(readings(defaults, c.key), c.expected) << c.key;
    }
    EXPECT_EQ(readings(defaults, QStringLiteral("absent")), QStringList({"-", "-", "-", "-", "-"}));

    const UserDefaults reloaded(path());
    EXPECT_TRUE(reloaded.loadProblems().isEmpty());
    EXPECT_EQ(reloaded.keys().size(), std::size(cases));
    for (const Case& c : cases) {
        EXPECT_EQ(reloaded.typeOf(c.key), c.type) << c.key;
        EXPECT_EQ(readings(reloaded, c.key), c.expected) << c.key;
    }
}

TEST_F(UserDefaultsTest, NumbersRoundTripExactlyThroughTheFile)
{
    const qint64 integers[] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                               (qint64(1) << 53) + 1, -1, 0};
    const double doubles[] = {0.1, 1.0 / 3.0, 1e308, 5e-324, -2.5, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    {
        UserDefaults defaults(path());
        for (size_t i = 0; i < std::size(integers); ++i)
            defaults.setInteger(QStringLiteral("i%1").arg(i), integers[i]);
        for (size_t i = 0; i < std::size(doubles); ++i)
            defaults.setDouble(QStringLiteral("d%1").arg(i), doubles[i]);
        defaults.setDouble(QStringLiteral("nan"), std::nan(""));
    }
    const UserDefaults reloaded(path());
    ASSERT_TRUE(reloaded.loadProblems().isEmpty()) << reloaded.loadProblems().join(' ').toStdString();
    for (size_t i = 0; i < std::size(integers); ++i)
        EXPECT_EQ(reloaded.integer(QStringLiteral("i%1").arg(i)), integers[i]);
    for (size_t i = 0; i < std::size(doubles); ++i) {
        const std::optional<double> value = reloaded.doubleValue(QStringLiteral("d%1").arg(i));
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, doubles[i]);
    }
    EXPECT_TRUE(std::isnan(reloaded.doubleValue(QStringLiteral("nan")).value_or(0)));
    // A double too large for 64 bits is no integer.
    EXPECT_FALSE(reloaded.integer(QStringLiteral("d2")));
}

TEST_F(UserDefaultsTest, TextAndBytesRoundTrip)
{
    const QString text = QStringLiteral("line\n\"quoted\" \u00e9 \U0001F600 \\ ") + QChar(0);
    const QByteArray bytes = QByteArray::fromHex("00010203fffe80");
    {
        UserDefaults defaults(path());
        defaults.setString(QStringLiteral("text"), text);
        defaults.setString(QStringLiteral("empty"), QString());
        defaults.setData(QStringLiteral("bytes"), bytes);
        defaults.setData(QStringLiteral("noBytes"), QByteArray());
    }
    const UserDefaults reloaded(path());
    EXPECT_EQ(reloaded.string(QStringLiteral("text")), text);
    EXPECT_EQ(reloaded.string(QStringLiteral("empty")), QString());
    EXPECT_EQ(reloaded.data(QStringLiteral("bytes")), bytes);
    EXPECT_EQ(reloaded.data(QStringLiteral("noBytes")), QByteArray());
}

TEST_F(UserDefaultsTest, EveryWriteRewritesTheFileEvenWithAnEqualValue)
{
    UserDefaults defaults(path());
    EXPECT_FALSE(QFile::exists(path())) << "loading a missing file creates nothing";
    EXPECT_TRUE(defaults.loadProblems().isEmpty());

    ASSERT_TRUE(defaults.setBool(QStringLiteral("flag"), true));
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(defaults.setBool(QStringLiteral("flag"), true));
    EXPECT_TRUE(UserDefaults(path()).boolean(QStringLiteral("flag")).value_or(false));

    ASSERT_TRUE(defaults.remove(QStringLiteral("flag")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("flag")));
    EXPECT_FALSE(UserDefaults(path()).contains(QStringLiteral("flag")));
}

TEST_F(UserDefaultsTest, WritingCreatesTheMissingFolder)
{
    UserDefaults defaults(folder() + QStringLiteral("/a/b/defaults.json"));
    EXPECT_TRUE(defaults.setInteger(QStringLiteral("n"), 1));
    EXPECT_EQ(UserDefaults(defaults.filePath()).integer(QStringLiteral("n")), 1);
}

// An unreadable file is moved aside, never touched again, and the store starts from the copy of
// the last load that read the file well, put back in the file's place, or empty without one.
TEST_F(UserDefaultsTest, AnUnreadableFileIsMovedAsideAndTheStoreStartsFromTheLastGoodCopy)
{
    const QByteArray lastGood = R"({"theme": {"type": "string", "value": "dark"}})";
    struct Case {
        QByteArray content;
        QString reason;
        QByteArray lastGood; // empty: there is no copy
        QStringList keys;
    };
    const Case cases[] = {
        {"this is not JSON", QStringLiteral("was not valid JSON"), {}, {}},
        {R"({"a": {"type": "bool", "value": tr)", QStringLiteral("was not valid JSON"), lastGood, {"theme"}},
        {"", QStringLiteral("was not valid JSON"), lastGood, {"theme"}},
        {R"([{"type": "bool", "value": true}])", QStringLiteral("did not hold a JSON object"), {}, {}},
        {"truncated", QStringLiteral("was not valid JSON"), "{\"theme\": {\"ty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        writeFile(c.content);
        if (!c.lastGood.isEmpty())
            writeFile(c.lastGood, path() + QStringLiteral(".last-good"));

        UserDefaults defaults(path());

        EXPECT_EQ(defaults.keys(), c.keys);
        const QStringList aside = movedAside();
        ASSERT_EQ(aside.size(), 1);
        const QString target = QDir(folder()).filePath(aside.first());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^defaults\\.json\\.unreadable-\\d{8}-\\d{6}$"))
                        .match(aside.first())
                        .hasMatch())
            << aside.first().toStdString();
        EXPECT_EQ(readFile(target), c.content);
        ASSERT_EQ(defaults.loadProblems().size(), 1);
        const QString problem = defaults.loadProblems().first();
        EXPECT_TRUE(problem.contains(c.reason) && problem.contains(path()) && problem.contains(target))
            << problem.toStdString();
        const bool restored = !c.keys.isEmpty();
        ASSERT_TRUE(defaults.unreadableFile());
        EXPECT_EQ(defaults.unreadableFile()->movedTo, target);
        EXPECT_EQ(defaults.unreadableFile()->restoredFrom,
                  restored ? std::optional(defaults.lastGoodPath()) : std::nullopt);
        // The next start finds the restored values even when nothing changes meanwhile.
        EXPECT_EQ(QFile::exists(path()), restored);
        EXPECT_EQ(UserDefaults(path()).keys(), c.keys);

        EXPECT_TRUE(defaults.setBool(QStringLiteral("fresh"), true));
        EXPECT_EQ(readFile(target), c.content) << "the moved file is never touched again";
        EXPECT_TRUE(UserDefaults(path()).loadProblems().isEmpty());
    }
}

// Each load that reads the file well keeps it as the last good copy; one that had to drop
// entries, or found no file, does not.
TEST_F(UserDefaultsTest, OnlyALoadThatReadsWellReplacesTheLastGoodCopy)
{
    const QString copy = path() + QStringLiteral(".last-good");
    UserDefaults{path()};
    EXPECT_FALSE(QFile::exists(copy));

    const QByteArray good = R"({"n": {"type": "integer", "value": "1"}})";
    writeFile(good);
    UserDefaults{path()};
    EXPECT_EQ(readFile(copy), good);

    writeFile(R"({"n": {"type": "integer", "value": "2"}, "bad": 5})");
    UserDefaults{path()};
    EXPECT_EQ(readFile(copy), good);
}

// What a start restores is what was last saved, not what the last start found: the changes made
// since stay, and what was deleted since stays deleted. Once the store is gone the copy is a file
// of its own, which a file broken in place leaves whole.
TEST_F(UserDefaultsTest, TheLastGoodCopyFollowsEverySave)
{
    const QString secret = QStringLiteral("remind me to call the notary on Tuesday");
    {
        UserDefaults first(path());
        first.setString(QStringLiteral("history"), secret);
        first.setInteger(QStringLiteral("n"), 1);
    }
    {
        UserDefaults second(path());
        second.remove(QStringLiteral("history"));
        second.setInteger(QStringLiteral("n"), 2);
        EXPECT_EQ(readFile(second.lastGoodPath()), readFile(path()));
        EXPECT_TRUE(filesHolding(secret, {folder()}).isEmpty()) << filesHolding(secret, {folder()}).join(' ').toStdString();
    }
    const QString copy = path() + QStringLiteral(".last-good");
    EXPECT_EQ(fileMode(copy), 0600);
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(20)); // cut short where it lies
    }

    const UserDefaults third(path());
    ASSERT_TRUE(third.unreadableFile());
    EXPECT_EQ(third.unreadableFile()->restoredFrom, copy);
    EXPECT_EQ(third.keys(), QStringList({"n"}));
    EXPECT_EQ(third.integer(QStringLiteral("n")), 2);
    EXPECT_TRUE(filesHolding(secret, {folder()}).isEmpty());
}

// A deletion reaches the files moved aside as unreadable: the values asked for are emptied as far
// as the broken text shows them, to its end when it was cut short inside one, and every other
// byte, of them and of the files the store did not move, stays.
TEST_F(UserDefaultsTest, ErasingFromTheFilesMovedAsideEmptiesOnlyTheValuesAskedFor)
{
    ScopedScheduler scheduler; // both moves in the same second
    const QByteArray cut = R"({
    "history_1": {
        "type": "data",
        "value": "c2VjcmV0)";
    const QByteArray handEdited = R"({
    "history_2": {"value": "c2VjcmV0IHR3bw==", "type": "data"}
    "history_1": {"type": "data", "value": ""},
    "theme": {"type": "string", "value": "dark"}
    "history_3": {"type": "data", "value": "bW9yZQ=="}
})";
    for (const QByteArray& broken : {cut, handEdited}) {
        writeFile(broken);
        UserDefaults{path()};
    }
    const QString backup = path() + QStringLiteral(".backup");
    writeFile(handEdited, backup);
    const QStringList aside = movedAside();
    ASSERT_EQ(aside.size(), 2);

    UserDefaults defaults(path());
    EXPECT_TRUE(defaults.eraseFromMovedAside(
        [](const QString& key) { return key == u"history_1" || key == u"history_2"; }));

    const QString first = QDir(folder()).filePath(aside[0]);
    const QString second = QDir(folder()).filePath(aside[1]);
    EXPECT_EQ(readFile(first), cut.left(cut.indexOf("c2VjcmV0")));
    EXPECT_EQ(readFile(second), QByteArray(handEdited).replace("c2VjcmV0IHR3bw==", ""));
    EXPECT_EQ(fileMode(first), 0600);
    EXPECT_EQ(readFile(backup), handEdited);
    EXPECT_EQ(movedAside(), aside);
}

TEST_F(UserDefaultsTest, MovingAsideNeverReplacesAnEarlierFile)
{
    ScopedScheduler scheduler; // the clock stands still, so every move happens in the same second
    const QString stamp = scheduler->now().toLocalTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QString first = path() + QStringLiteral(".unreadable-") + stamp;

    writeFile("broken 1");
    UserDefaults{path()};
    writeFile("broken 2");
    UserDefaults{path()};
    writeFile("broken 3");
    UserDefaults{path()};

    EXPECT_EQ(readFile(first), "broken 1");
    EXPECT_EQ(readFile(first + QStringLiteral("-2")), "broken 2");
    EXPECT_EQ(readFile(first + QStringLiteral("-3")), "broken 3");
}

TEST_F(UserDefaultsTest, MalformedEntriesAreDroppedAndTheGoodOnesKept)
{
    writeFile(R"({
        "good": {"type": "bool", "value": false},
        "count": {"type": "integer", "value": "-12"},
        "plainCount": {"type": "integer", "value": 7},
        "ratio": {"type": "double", "value": 1.5},
        "name": {"type": "string", "value": "Ada"},
        "blob": {"type": "data", "value": "AAH/"},
        "unknownType": {"type": "color", "value": "red"},
        "noType": {"value": true},
        "noValue": {"type": "string"},
        "boolAsText": {"type": "bool", "value": "yes"},
        "badBase64": {"type": "data", "value": "@@not base64@@"},
        "tooBig": {"type": "integer", "value": "9223372036854775808"},
        "fraction": {"type": "integer", "value": 2.5},
        "numberAsString": {"type": "string", "value": 3},
        "notAnObject": 5
    })");

    UserDefaults defaults(path());

    EXPECT_EQ(defaults.keys(), QStringList({"blob", "count", "good", "name", "plainCount", "ratio"}));
    EXPECT_EQ(defaults.boolean(QStringLiteral("good")), false);
    EXPECT_EQ(defaults.integer(QStringLiteral("count")), -12);
    EXPECT_EQ(defaults.integer(QStringLiteral("plainCount")), 7);
    EXPECT_EQ(defaults.data(QStringLiteral("blob")), QByteArray::fromHex("0001ff"));
    ASSERT_EQ(defaults.loadProblems().size(), 1);
    const QString problem = defaults.loadProblems().first();
    for (const char* dropped : {"unknownType", "noType", "noValue", "boolAsText", "badBase64", "tooBig", "fraction",
                                "numberAsString", "notAnObject"})
        EXPECT_TRUE(problem.contains(QString::fromLatin1(dropped))) << dropped << ": " << problem.toStdString();
    EXPECT_TRUE(movedAside().isEmpty()) << "a readable file stays where it is";

    defaults.setString(QStringLiteral("name"), QStringLiteral("Grace"));
    const UserDefaults reloaded(path());
    EXPECT_TRUE(reloaded.loadProblems().isEmpty());
    EXPECT_EQ(reloaded.keys(), QStringList({"blob", "count", "good", "name", "plainCount", "ratio"}));
}

TEST_F(UserDefaultsTest, AFileThatCannotBeOpenedIsNeverOverwritten)
{
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("defaults.json"))); // a folder where the file belongs

    UserDefaults defaults(path());

    ASSERT_EQ(defaults.loadProblems().size(), 1);
    EXPECT_TRUE(defaults.loadProblems().first().contains(path()));
    EXPECT_FALSE(defaults.setInteger(QStringLiteral("n"), 5));
    EXPECT_EQ(defaults.integer(QStringLiteral("n")), 5) << "kept in memory";
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST(UserDefaultsStandard, IsFileBackedInTheConfigFolderUnlessReplaced)
{
    ScopedXdgHome home;
    UserDefaults& fileBacked = UserDefaults::standard();
    // standard() is created once per process: it lives in whichever config folder came first.
    EXPECT_TRUE(fileBacked.filePath().endsWith(QStringLiteral("/Kelvora/defaults.json")))
        << fileBacked.filePath().toStdString();

    QTemporaryDir dir;
    UserDefaults mine(dir.filePath(QStringLiteral("mine.json")));
    UserDefaults::setStandard(&mine);
    EXPECT_EQ(&UserDefaults::standard(), &mine);
    UserDefaults::setStandard(nullptr);
    EXPECT_EQ(&UserDefaults::standard(), &fileBacked);
}

// ---- a process killed in the middle of writing ----

namespace {

const char* const kKillTestFileVariable = "KELVORA_DEFAULTS_KILL_TEST_FILE";
const QString kHelperTest = QStringLiteral("UserDefaultsKillHelper.DISABLED_SavesItemsUntilKilled");

// Item n's value, big enough that every write of the whole file takes a while.
QString item(qint64 n)
{
    return QString::number(n) + u'|' + QString(8 * 1024, u'x');
}

QString itemKey(qint64 n)
{
    return QStringLiteral("item%1").arg(n);
}

} // namespace

// Run only as the child of the test below: saves one new item after another until it is killed,
// reporting each save that has completed.
TEST(UserDefaultsKillHelper, DISABLED_SavesItemsUntilKilled)
{
    const QString file = qEnvironmentVariable(kKillTestFileVariable);
    ASSERT_FALSE(file.isEmpty());
    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.loadProblems().isEmpty());
    for (qint64 n = defaults.keys().size() + 1;; ++n) {
        ASSERT_TRUE(defaults.setString(itemKey(n), item(n)));
        std::printf("saved %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}

// kill -9 of a real process in the middle of its settings writes, again and again: each time the
// file loads and holds every item saved before the last completed write.
TEST_F(UserDefaultsTest, AProcessKilledWhileWritingLosesNoSavedItem)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kKillTestFileVariable), path());

    qint64 saved = 0;
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + kHelperTest});
        ASSERT_TRUE(child.waitForStarted());

        // Kill it at a different point of its writing each round, while it writes the next item.
        const qint64 killAfter = saved + 1 + round * 3;
        while (saved < killAfter) {
            ASSERT_TRUE(child.canReadLine() || child.waitForReadyRead(30000)) << "the writer stopped";
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("saved "))
                    saved = line.mid(6).toLongLong();
            }
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished());
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        // The report of a save that completed may still have been on its way.
        while (child.canReadLine())
            saved = std::max(saved, child.readLine().mid(6).trimmed().toLongLong());

        // What the killed save left goes at the next start, which keeps a copy of what it read.
        Files::removeLeftoverSaves(folder());
        const UserDefaults loaded(path());
        EXPECT_TRUE(loaded.loadProblems().isEmpty()) << loaded.loadProblems().join(' ').toStdString();
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"defaults.json", "defaults.json.last-good"}));
        EXPECT_EQ(readFile(loaded.lastGoodPath()), readFile(path()));
        for (qint64 n = 1; n <= saved; ++n)
            ASSERT_EQ(loaded.string(itemKey(n)), item(n)) << "round " << round;
        // Only the item being written when the kill came may be there beyond them.
        EXPECT_LE(loaded.keys().size(), saved + 1);
        saved = loaded.keys().size();
        if (HasFailure())
            return;
    }
}
