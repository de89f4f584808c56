#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

// Runs xclip with `arguments` to its end, `input` on its standard input, while this process's
// event loop answers whatever selection requests it makes of us; what it printed. A client that
// cannot start, or does not end within 30 s, fails the test instead of hanging it.
inline QByteArray runXclip(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), arguments);
    if (!xclip.waitForStarted(30000)) {
        ADD_FAILURE() << "xclip did not start: " << xclip.errorString().toStdString();
        return {};
    }
    xclip.write(input);
    xclip.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 30000)) {
        ADD_FAILURE() << "xclip " << arguments.join(' ').toStdString() << " did not end";
        xclip.kill();
        xclip.waitForFinished();
    }
    return xclip.readAllStandardOutput();
}

// Another X client (xclip) takes the clipboard with `bytes` as `type`, as a browser or editor
// would; returns once this process sees the new content (UTF8_STRING reaches Qt as text/plain).
inline void putOnClipboard(const QByteArray& bytes, const QString& type = QStringLiteral("UTF8_STRING"))
{
    runXclip({"-selection", "clipboard", "-t", type, "-i"}, bytes);
    const QString mimeType = type == QLatin1String("UTF8_STRING") ? QStringLiteral("text/plain") : type;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasFormat(mimeType) && data->data(mimeType) == bytes;
    }, 10000));
}
