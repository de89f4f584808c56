#include "foundation/Log.h"

#include <cstdio>
#include <mutex>

namespace Log {
namespace {

void writeToStderr(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

// The sink is called with the lock held, so a sink that is being replaced (a test's capture
// going out of scope) is never running on another thread at that moment. The lock is
// recursive so that a sink may itself log.
std::recursive_mutex& sinkMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

Sink& currentSink()
{
    static Sink sink;
    return sink;
}

} // namespace

void line(const QString& tag, const QString& message)
{
    const QString text = QLatin1Char('[') + tag + QLatin1String("] ") + message;
    std::lock_guard lock(sinkMutex());
    if (currentSink())
        currentSink()(text);
    else
        writeToStderr(text);
}

Sink setSink(Sink sink)
{
    std::lock_guard lock(sinkMutex());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace Log
