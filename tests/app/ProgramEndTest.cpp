#include <QDir>
#include <QDirIterator>
#include <csignal>
#include <gtest/gtest.h>

#include "support/SignedInProgram.h"

namespace {

// The program run as its user runs it, ended each way a desktop ends it: its sounds are drawn as
// the user signs in, and whether it quits in order (SIGTERM, SIGINT) or is killed (SIGKILL, as a
// crash ends it), it leaves nothing in the temporary folder, and one set of sounds in its cache
// however often it runs.
class ProgramEndTest : public SignedInProgramFixture {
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

TEST_F(ProgramEndTest, NoEndLeavesFilesBehind)
{
    ASSERT_TRUE(QDir().mkpath(temporary()));
    QProcessEnvironment ownFolders = environment();
    ownFolders.insert("TMPDIR", temporary());
    ownFolders.insert("XDG_CACHE_HOME", home.filePath("cache"));
    const QStringList soundFiles{"Glass.wav", "Pop.wav", "Tink.wav"};
    for (const int signal : {SIGTERM, SIGINT, SIGKILL, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        QDir(sounds()).removeRecursively();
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
        EXPECT_EQ(entries(sounds()).join(' '), soundFiles.join(' '));
    }
}

} // namespace
