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
#include "support/TaskOutcome.h"
#include "support/TextFieldProcess.h"

namespace {

// A one-page PDF with a correct cross-reference table.
QByteArray onePagePdf()
{
    const QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray xref = "xref\n0 4\n0000000000 65535 f \n";
    for (qsizetype i = 0; i < objects.size(); ++i) {
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xrefAt = pdf.size();
    return pdf + xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
}

// Runs a program and returns what it printed; the event loop runs meanwhile.
QByteArray output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
    return process.readAllStandardOutput().trimmed();
}

// A real PDF viewer on the test display, showing one file, with the keyboard focus.
class Viewer {
public:
    Viewer(const QString& program, const QString& path)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {path});
        if (!m_process.waitForStarted())
            return;
        const QByteArray windows = output(QStringLiteral("xdotool"),
                                          {"search", "--sync", "--onlyvisible", "--pid",
                                           QString::number(m_process.processId())});
        const QByteArray window = windows.split('\n').value(0);
        m_focused = !window.isEmpty() &&
                    QProcess::execute(QStringLiteral("xdotool"), {"windowfocus", "--sync", QString::fromLatin1(window)}) == 0;
    }
    ~Viewer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool isFocused() const { return m_focused; }

private:
    QProcess m_process;
    bool m_focused = false;
};

class PdfViewerX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        writePdf();
    }

    void writePdf()
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(onePagePdf());
    }

    AppContext detect() { return finish(service.detectContext()).value.value_or(AppContext{}); }

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("My paper.pdf"));
    X11Accessibility desktop;
    XTestKeyboard keyboard{desktop};
    XcbHotkeyRegistrar hotkeys;
    X11ClipboardWatch watch;
    ClipboardPasteboard clipboard;
    ClipboardPasteboard selection{QClipboard::Selection};
    X11ContextProbe probe{keyboard, hotkeys, watch, clipboard, selection};
    ContextDetectionService service{probe, [] { return std::optional<QString>(); }, clipboard};
    LogCapture log;
};

TEST_F(PdfViewerX11Test, ReadsTheFileARealViewerShowsAndNothingOnceItIsDeleted)
{
    const std::pair<const char*, const char*> viewers[] = {{"evince", "Evince"}, {"zathura", "Zathura"}};
    for (const auto& [program, name] : viewers) {
        writePdf();
        Viewer viewer(QString::fromLatin1(program), path);
        ASSERT_TRUE(viewer.isFocused()) << program;
        log.clear();

        const AppContext context = detect();

        EXPECT_EQ(context.frontmostApp, (AppInfo{name, "com.apple.Preview"}));
        EXPECT_EQ(context.contextType, ContextType::pdfDocument(path)) << program;
        EXPECT_EQ(context.documentPath, path);
        EXPECT_EQ(log.withPrefix("[ContextDetection]").mid(2, 3),
                  QStringList({"[ContextDetection] Attempting to get PDF path...",
                               "[ContextDetection] Got PDF path via osascript: " + path,
                               "[ContextDetection] PDF path result: " + path}));

        ASSERT_TRUE(QFile::remove(path));
        const AppContext afterDeletion = detect();
        EXPECT_EQ(afterDeletion.documentPath, std::nullopt) << program;
        EXPECT_TRUE(afterDeletion.needsPermission);
    }
}

// A window that calls itself a viewer while its process is another program (as behind a
// sandbox's process id) never has that process's files read, though it names a PDF.
TEST_F(PdfViewerX11Test, AWindowWhoseProcessIsNotTheViewerGivesNoPath)
{
    TextFieldProcess::Options impostor;
    impostor.windowClass = QStringLiteral("evince");
    impostor.text = path;
    TextFieldProcess field(impostor);
    ASSERT_TRUE(field.isReady());

    const AppContext context = detect();

    EXPECT_EQ(context.frontmostApp.name, "Evince");
    EXPECT_EQ(context.documentPath, std::nullopt);
    EXPECT_TRUE(context.needsPermission);
}

} // namespace
