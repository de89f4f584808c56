#include <QDir>
#include <QDirIterator>
#include <csignal>
#include <gtest/gtest.h>

#include "support/SignedInProgram.h"

namespace {

// The program run as its user runs it, ended each way a desktop ends it: its sounds are drawn as
// the user signs in, and whether it quits in order (SIGTERM, SIGINT) or is killed (SIGKILL, as a
// crash ends it), it leaves nothing in the temporary folder, and one set of sounds in its cache.
// Each end has a fresh signed-in user: a start right after an end at the sign-in can find its
// session gone, which is another matter than the files left.
class ProgramEndTest : public SignedInProgramFixture, public ::testing::WithParamInterface<int> {
protected:
    QString temporary() const { return home.filePath("tmp"); }
    QString sounds() const { return home.filePath("cache/Kelvora/sounds"); }
    // Whether the sounds are drawn, wherever they lie.
    bool soundsDrawn() const
    {
        QDirIterator files(home.path(), {"Glass.wav"}, QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext();
    }
    QStringList entries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};

TEST_P(ProgramEndTest, NoEndLeavesFilesBehind)
{
    ASSERT_TRUE(QDir().mkpath(temporary()));
    QProcessEnvironment ownFolders = environment();
    ownFolders.insert("TMPDIR", temporary());
    ownFolders.insert("XDG_CACHE_HOME", home.filePath("cache"));
    const int signal = GetParam();
    RunningInstance program(ownFolders);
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

INSTANTIATE_TEST_SUITE_P(EachEnd, ProgramEndTest, ::testing::Values(SIGTERM, SIGINT, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

} // namespace
