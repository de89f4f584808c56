#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

#include "platform/linux/XcbConnection.h"
#include "support/ProcessWindows.h"
#include "support/SignedInProgram.h"

namespace {

// The program run as its user runs it, ended each way a desktop ends it: its sounds are drawn as
// the user signs in, and whether it quits in order (SIGTERM, SIGINT) or is killed (SIGKILL, as a
// crash ends it), it leaves nothing in the temporary folder, and one set of sounds in its cache.
// Each end has a fresh signed-in user.
class ProgramEndTest : public SignedInProgramFixture, public ::testing::WithParamInterface<int> {
protected:
    QString temporary() const { return home.filePath("tmp"); }
    // The user's environment with a temporary folder and a cache of the test's own.
    QProcessEnvironment ownFolders() const
    {
        QProcessEnvironment own = environment();
        own.insert("TMPDIR", temporary());
        own.insert("XDG_CACHE_HOME", home.filePath("cache"));
        return own;
    }
    QString sounds() const { return home.filePath("cache/Kelvora/sounds"); }
    // Whether the sounds are drawn, wherever they lie.
    bool soundsDrawn() const
    {
        QDirIterator files(home.path(), {"Glass.wav"}, QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext();
    }
    // The kept session as a user finds it after a night away: its access token has expired.
    void expireTheKeptSession()
    {
        const TaskOutcome<SecretStore::Result> kept = finish(programKeychain.read(AuthClient::sessionKey));
        ASSERT_TRUE(kept.succeeded() && kept.value->status == SecretStore::Status::Ok);
        QJsonObject session = QJsonDocument::fromJson(kept.value->data).object();
        session["expires_at"] = QDateTime::currentSecsSinceEpoch() - 3600;
        ASSERT_TRUE(finish(programKeychain.write(AuthClient::sessionKey, QJsonDocument(session).toJson())).succeeded());
    }
    // Whether process `pid` still runs: neither ended nor a zombie left to be reaped.
    static bool isLive(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype state = line.lastIndexOf(')') + 2;
        return state > 1 && state < line.size() && line[state] != 'Z' && line[state] != 'X';
    }
    QStringList entries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    XcbConnection x11;
};

TEST_P(ProgramEndTest, NoEndLeavesFilesBehind)
{
    ASSERT_TRUE(QDir().mkpath(temporary()));
    const int signal = GetParam();
    RunningInstance program(ownFolders());
    ASSERT_NO_FATAL_FAILURE(launch(program));
    ASSERT_TRUE(QTest::qWaitFor([&] { return soundsDrawn(); }, 20000)) << "the sounds are drawn at the sign-in";
    ::kill(pid_t(program.process.processId()), signal);
    ASSERT_TRUE(program.finished.wait(20000)) << qPrintable(program.logLines().join('\n'));
    if (signal != SIGKILL) {
        EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process.exitCode(), 0);
    }
    EXPECT_EQ(entries(temporary()).join(' '), "");
    EXPECT_EQ(entries(sounds()).join(' '), QStringList({"Glass.wav", "Pop.wav", "Tink.wav"}).join(' '));
}

// The user comes back after the session's token expired and quits while the program refreshes
// it, with the service slow to answer: the service has spent the kept refresh token by then, so
// the quit waits for the answer as long as it can still come and keeps the new session. The
// windows go at once all the same, and a start meanwhile waits for the quitting program, then
// opens signed in. Before, the quit waited 2 s at most, in sight, and the next start was signed
// out ("Auth session missing"); a start during the wait handed itself to the quitting program.
// (A killed program cannot keep what the service answers after it died.)
class QuitDuringRefreshTest : public ProgramEndTest {};

TEST_P(QuitDuringRefreshTest, KeepsTheUserSignedIn)
{
    const int signal = GetParam();
    ASSERT_TRUE(QDir().mkpath(temporary()));
    expireTheKeptSession();
    const qsizetype refreshes = backend.journal("/auth/v1/token").size();
    backend.script({{"path", "/auth/v1/token"}, {"delayMs", 4000}});
    RunningInstance program(ownFolders());
    ASSERT_TRUE(program.start());
    const qint64 pid = program.process.processId();
    const auto shownWindows = [&] {
        const QList<xcb_window_t> windows = topLevelWindowsOf(x11, pid);
        return std::count_if(windows.begin(), windows.end(), [&](xcb_window_t w) { return isViewable(x11, w); });
    };
    ASSERT_GT(shownWindows(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal("/auth/v1/token").size() > refreshes; }, 20000))
        << qPrintable(program.logLines().join('\n'));
    // The user's own moment: the quit comes while the answer is on its way.
    QTest::qWait(300);
    ::kill(pid_t(pid), signal);
    // Gone while the process still waits for the answer, not with the process's end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownWindows() == 0 || !isLive(pid); }, 20000));
    ASSERT_TRUE(isLive(pid)) << "the windows stayed until the process ended";

    // A start meanwhile: it comes up once the quitting program has kept the new session.
    RunningInstance again(ownFolders());
    ASSERT_NO_FATAL_FAILURE(launch(again));
    EXPECT_TRUE(again.waitForLine("[Auth] Existing session found for: ada@example.org"))
        << qPrintable(again.logLines().join('\n'));
    EXPECT_FALSE(again.logLines().join('\n').contains("Auth session missing"));
    EXPECT_EQ(backend.journal("/auth/v1/token").size(), refreshes + 1) << "the new start refreshed a spent token";
    ASSERT_TRUE(!program.finished.isEmpty() || program.finished.wait(20000));
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachEnd, ProgramEndTest, ::testing::Values(SIGTERM, SIGINT, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

INSTANTIATE_TEST_SUITE_P(EachQuit, QuitDuringRefreshTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

} // namespace
