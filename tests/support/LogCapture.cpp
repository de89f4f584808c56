/*
 * Takes over the log's sink for the object's lifetime and then restores the previous one, so
 * nested captures must end in reverse order.
 */
#include "support/LogCapture.h"

#include <cstdio>

LogCapture::LogCapture()
{
    m_previous = Log::setSink([this](const QString& line) {
        m_lines.append(line);
        std::fprintf(stderr, "%s\n", qPrintable(line));
        // Runs after the append, so an observer already finds the line in lines().
        if (m_observer)
            m_observer(line);
    });
}

LogCapture::~LogCapture()
{
    Log::setSink(m_previous);
}

QStringList LogCapture::withPrefix(const QString& prefix) const
{
    QStringList found;
    for (const QString& line : m_lines) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}
