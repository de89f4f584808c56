#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

// Another X client (xclip) takes the clipboard with `bytes` as `type`, as a browser or editor
// would; returns once this process sees the new content (UTF8_STRING reaches Qt as text/plain).
inline void putOnClipboard(const QByteArray& bytes, const QString& type = QStringLiteral("UTF8_STRING"))
{
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", type, "-i"});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write(bytes);
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished());
    const QString mimeType = type == QLatin1String("UTF8_STRING") ? QStringLiteral("text/plain") : type;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasFormat(mimeType) && data->data(mimeType) == bytes;
    }, 10000));
}
