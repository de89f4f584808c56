#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

#include "ScopedXdgHome.h"
#include "foundation/UserDefaults.h"
#include "support/VirtualScheduler.h"

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("defaults.json")); }
    QString folder() const { return m_dir.path(); }

    void writeFile(const QByteArray& bytes) const
    {
        QFile file(path());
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

TEST_F(UserDefaultsTest, AnUnreadableFileIsMovedAsideAndTheStoreStartsEmpty)
{
    const std::pair<QByteArray, QString> cases[] = {
        {"this is not JSON", QStringLiteral("was not valid JSON")},
        {R"({"a": {"type": "bool", "value": tr)", QStringLiteral("was not valid JSON")},
        {"", QStringLiteral("was not valid JSON")},
        {R"([{"type": "bool", "value": true}])", QStringLiteral("did not hold a JSON object")},
    };
    for (const auto& [content, reason] : cases) {
        for (const QString& old : movedAside())
            QFile::remove(QDir(folder()).filePath(old));
        writeFile(content);

        UserDefaults defaults(path());

        EXPECT_TRUE(defaults.keys().isEmpty());
        const QStringList aside = movedAside();
        ASSERT_EQ(aside.size(), 1) << content.toStdString();
        const QString target = QDir(folder()).filePath(aside.first());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^defaults\\.json\\.unreadable-\\d{8}-\\d{6}$"))
                        .match(aside.first())
                        .hasMatch())
            << aside.first().toStdString();
        EXPECT_EQ(readFile(target), content);
        EXPECT_FALSE(QFile::exists(path()));
        ASSERT_EQ(defaults.loadProblems().size(), 1);
        const QString problem = defaults.loadProblems().first();
        EXPECT_TRUE(problem.contains(reason) && problem.contains(path()) && problem.contains(target))
            << problem.toStdString();

        EXPECT_TRUE(defaults.setBool(QStringLiteral("fresh"), true));
        EXPECT_EQ(readFile(target), content) << "the moved file is never touched again";
        EXPECT_TRUE(UserDefaults(path()).loadProblems().isEmpty());
    }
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
const QString kHelperTest = QStringLiteral("UserDefaultsKillHelper.DISABLED_WritesUntilKilled");

// "<n>|xxxx...|<n>", big enough that a write takes a while.
QString payload(qint64 n)
{
    return QString::number(n) + u'|' + QString(64 * 1024, u'x') + u'|' + QString::number(n);
}

// Checks a loaded store holds a counter and a payload written by the helper below.
void expectConsistent(const UserDefaults& defaults)
{
    EXPECT_TRUE(defaults.loadProblems().isEmpty()) << defaults.loadProblems().join(' ').toStdString();
    const qint64 counter = defaults.integer(QStringLiteral("counter")).value_or(-1);
    const QStringList parts = defaults.string(QStringLiteral("payload")).value_or(QString()).split(u'|');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], parts[2]);
    EXPECT_EQ(parts[1].size(), 64 * 1024);
    // The payload is written right after the counter.
    EXPECT_TRUE(parts[0].toLongLong() == counter || parts[0].toLongLong() == counter - 1)
        << counter << " vs " << parts[0].toStdString();
}

} // namespace

// Run only as the child of the test below: writes until it is killed, one line per write.
TEST(UserDefaultsKillHelper, DISABLED_WritesUntilKilled)
{
    const QString file = qEnvironmentVariable(kKillTestFileVariable);
    ASSERT_FALSE(file.isEmpty());
    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.loadProblems().isEmpty());
    for (qint64 n = defaults.integer(QStringLiteral("counter")).value_or(0) + 1;; ++n) {
        ASSERT_TRUE(defaults.setInteger(QStringLiteral("counter"), n));
        ASSERT_TRUE(defaults.setString(QStringLiteral("payload"), payload(n)));
        std::printf("wrote %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}

TEST_F(UserDefaultsTest, AProcessKilledWhileWritingLeavesALoadableFile)
{
    {
        UserDefaults seed(path());
        seed.setInteger(QStringLiteral("counter"), 0);
        seed.setString(QStringLiteral("payload"), payload(0));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kKillTestFileVariable), path());

    qint64 lastCounter = 0;
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + kHelperTest});
        ASSERT_TRUE(child.waitForStarted());

        // Kill it at a different point of its writing each round.
        const int writesBeforeKill = 1 + round * 3;
        int writes = 0;
        while (writes < writesBeforeKill) {
            ASSERT_TRUE(child.canReadLine() || child.waitForReadyRead(30000)) << "the writer stopped";
            while (child.canReadLine())
                writes += child.readLine().startsWith("wrote ") ? 1 : 0;
        }
        child.kill();
        ASSERT_TRUE(child.waitForFinished());
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        const UserDefaults loaded(path());
        expectConsistent(loaded);
        const qint64 counter = loaded.integer(QStringLiteral("counter")).value_or(-1);
        EXPECT_GE(counter, lastCounter + writesBeforeKill);
        lastCounter = counter;
        if (HasFailure())
            return;
    }
}
