#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// A real PDF viewer on the test display, for the tests and benchmarks of reading what it shows.

// A one-page PDF with a correct cross-reference table.
inline QByteArray onePagePdf()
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
inline QByteArray programOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    (void)QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
    return process.readAllStandardOutput().trimmed();
}

// A real PDF viewer on the test display, showing one file, with the keyboard focus.
class PdfViewerProcess {
public:
    PdfViewerProcess(const QString& program, const QString& path)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {path});
        if (!m_process.waitForStarted())
            return;
        const QByteArray windows = programOutput(QStringLiteral("xdotool"),
                                          {"search", "--sync", "--onlyvisible", "--pid",
                                           QString::number(m_process.processId())});
        const QByteArray window = windows.split('\n').value(0);
        m_focused = !window.isEmpty() &&
                    QProcess::execute(QStringLiteral("xdotool"), {"windowfocus", "--sync", QString::fromLatin1(window)}) == 0;
    }
    ~PdfViewerProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool isFocused() const { return m_focused; }

private:
    QProcess m_process;
    bool m_focused = false;
};

