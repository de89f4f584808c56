#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <gtest/gtest.h>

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
    QStringList entries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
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
// it: the service has spent the kept refresh token by then, so the quit waits for the new
// session to be kept, and the next start is still signed in. Without that wait the next start
// was signed out ("Auth session missing").
// (A killed program cannot keep what the service answers after it died.)
class QuitDuringRefreshTest : public ProgramEndTest {};

TEST_P(QuitDuringRefreshTest, KeepsTheUserSignedIn)
{
    const int signal = GetParam();
    ASSERT_TRUE(QDir().mkpath(temporary()));
    expireTheKeptSession();
    const qsizetype refreshes = backend.journal("/auth/v1/token").size();
    backend.script({{"path", "/auth/v1/token"}, {"delayMs", 700}});
    {
        RunningInstance program(ownFolders());
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal("/auth/v1/token").size() > refreshes; }, 20000))
            << qPrintable(program.logLines().join('\n'));
        ::kill(pid_t(program.process.processId()), signal);
        ASSERT_TRUE(program.finished.wait(20000)) << qPrintable(program.logLines().join('\n'));
    }
    RunningInstance again(ownFolders());
    ASSERT_NO_FATAL_FAILURE(launch(again));
    ASSERT_TRUE(again.waitForLine("[Auth] Existing session found for: ada@example.org"))
        << qPrintable(again.logLines().join('\n'));
    EXPECT_FALSE(again.logLines().join('\n').contains("Auth session missing"));
}

INSTANTIATE_TEST_SUITE_P(EachEnd, ProgramEndTest, ::testing::Values(SIGTERM, SIGINT, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

INSTANTIATE_TEST_SUITE_P(EachQuit, QuitDuringRefreshTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

} // namespace
