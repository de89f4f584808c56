#pragma once

#include <QString>
#include <functional>

// One console line per event: "[Tag] message", no levels. Tests capture the lines
// by installing a sink (see tests/support/LogCapture.h).
namespace Log {

// Writes "[tag] message" (tag given without brackets) to the current sink.
void line(const QString& tag, const QString& message);

// Replaces the sink (default: stderr). Returns the previous one. Passing an empty
// function restores stderr.
using Sink = std::function<void(const QString& line)>;
Sink setSink(Sink sink);

} // namespace Log
