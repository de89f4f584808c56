#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QQuickWindow>
#include <QSignalSpy>

// What the X server shows of `window`, taken as a person's screen grab would (ffmpeg's x11grab)
// once the window has drawn its latest state; kept as artifacts/<name>.png beside the test.
inline bool saveX11Screenshot(QQuickWindow& window, const QString& name)
{
    QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
    window.update();
    if (!drawn.wait(10000))
        return false;
    QDir().mkpath(QStringLiteral("artifacts"));
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                  QStringLiteral("%1x%2").arg(window.width()).arg(window.height()), "-i",
                  qEnvironmentVariable("DISPLAY") + QStringLiteral("+%1,%2").arg(origin.x()).arg(origin.y()),
                  "-frames:v", "1", QStringLiteral("artifacts/%1.png").arg(name)});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// The screen grab of `window` itself, as saved under `name`; a null image when none was taken.
inline QImage x11Screenshot(QQuickWindow& window, const QString& name)
{
    if (!saveX11Screenshot(window, name))
        return {};
    return QImage(QStringLiteral("artifacts/%1.png").arg(name)).convertToFormat(QImage::Format_RGB32);
}
