#pragma once

#include <QStringList>
#include <functional>

#include "foundation/Log.h"

// Collects every log line written while it lives (and still echoes them to stderr).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    bool contains(const QString& line) const { return m_lines.contains(line); }
    // Lines that start with `prefix`, e.g. "[AppSettings]".
    QStringList withPrefix(const QString& prefix) const;
    void clear() { m_lines.clear(); }
    // Called with each line as it is written, from inside the code that writes it.
    void onLine(std::function<void(const QString&)> observer) { m_observer = std::move(observer); }

private:
    QStringList m_lines;
    std::function<void(const QString&)> m_observer;
    Log::Sink m_previous;
};
