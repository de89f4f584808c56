/*
 * Runs context detection against real windows and checks when it yields the path of a PDF. The
 * fixture writes a one-page file into a temporary folder, and detect() waits for the detection
 * task and unwraps its context. One test opens the file in two real viewers and then deletes it
 * under them; the other shows a text field that only claims a viewer's window class.
 */
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/MainThread.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11ClipboardWatch.h"
#include "platform/linux/X11ContextProbe.h"
#include "platform/linux/XTestKeyboard.h"
#include "platform/linux/XcbHotkeyRegistrar.h"
#include "services/ContextDetectionService.h"
#include "support/LogCapture.h"
#include "support/PdfViewerProcess.h"
#include "support/X11ContextDetection.h"
#include "support/TaskOutcome.h"
#include "support/TextFieldProcess.h"

namespace {

class PdfViewerX11Test : public ::testing::Test, protected X11ContextDetection {
protected:
    PdfViewerX11Test() : X11ContextDetection([](bool) { return std::optional<QString>(); }) {}

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        writePdf();
    }

    void writePdf()
    {
        // Opening for writing truncates, so a repeated call gives the same file; the destructor
        // closes it, which puts the content on disk before a viewer starts.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(onePagePdf());
    }

    AppContext detect() { return finish(service.detectContext()).value.value_or(AppContext{}); }

    QTemporaryDir folder;
    // Must stay below `folder`, whose path this initialiser uses.
    const QString path = folder.filePath(QStringLiteral("My paper.pdf"));
    LogCapture log;
};

TEST_F(PdfViewerX11Test, ReadsTheFileARealViewerShowsAndNothingOnceItIsDeleted)
{
    const std::pair<const char*, const char*> viewers[] = {{"evince", "Evince"}, {"zathura", "Zathura"}};
    for (const auto& [program, name] : viewers) {
        // The previous pass ended by deleting the file, so the second viewer needs it written
        // again.
        writePdf();
        PdfViewerProcess viewer(QString::fromLatin1(program), path);
        ASSERT_TRUE(viewer.isFocused()) << program;
        // The positions checked below count from the start of this detection, so lines from the
        // viewer's start must be gone.
        log.clear();

        const AppContext context = detect();

        EXPECT_EQ(context.frontmostApp, (AppInfo{name, "com.apple.Preview"}));
        EXPECT_EQ(context.contextType, ContextType::pdfDocument(path)) << program;
        EXPECT_EQ(context.documentPath, path);
        EXPECT_EQ(log.withPrefix("[ContextDetection]").mid(2, 3),
                  QStringList({"[ContextDetection] Attempting to get PDF path...",
                               "[ContextDetection] Got PDF path via osascript: " + path,
                               "[ContextDetection] PDF path result: " + path}));

        // The viewer stays open until the end of the pass, so the second detection meets the same
        // window with its file gone.
        ASSERT_TRUE(QFile::remove(path));
        const AppContext afterDeletion = detect();
        EXPECT_EQ(afterDeletion.documentPath, std::nullopt) << program;
        // No access to grant here: the viewer is only a document that could not be read.
        EXPECT_FALSE(afterDeletion.needsPermission);
    }
}

// A window that calls itself a viewer while its process is another program (as behind a
// sandbox's process id) never has that process's files read, though it names a PDF.
TEST_F(PdfViewerX11Test, AWindowWhoseProcessIsNotTheViewerGivesNoPath)
{
    TextFieldProcess::Options impostor;
    impostor.windowClass = QStringLiteral("evince");
    // SetUp has written this file, so a missing path below cannot come from the PDF not existing.
    impostor.text = path;
    TextFieldProcess field(impostor);
    ASSERT_TRUE(field.isReady());

    const AppContext context = detect();

    // The window class alone is enough for the name, but not for the path.
    EXPECT_EQ(context.frontmostApp.name, "Evince");
    EXPECT_EQ(context.documentPath, std::nullopt);
    EXPECT_FALSE(context.needsPermission);
}

} // namespace
