/*
 * Checks how a line is tagged and handed to the one installed sink. Each test puts in its own
 * sink, logs through it and compares what arrived; setSink hands back the sink it replaces, which
 * is how tests nest sinks and undo them.
 */
#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "support/LogCapture.h"

TEST(Log, WritesTaggedLinesToTheInstalledSink)
{
    LogCapture capture;
    Log::line(QStringLiteral("Settings"), QStringLiteral("loaded 3 values"));
    Log::line(QStringLiteral("Auth"), QStringLiteral("signed in ✓"));
    EXPECT_EQ(capture.lines(),
              QStringList({QStringLiteral("[Settings] loaded 3 values"), QStringLiteral("[Auth] signed in ✓")}));
}

TEST(Log, SetSinkReturnsThePreviousSinkAndRestoresIt)
{
    QStringList outer, inner;
    Log::Sink original = Log::setSink([&](const QString& line) { outer.append(line); });
    Log::Sink previous = Log::setSink([&](const QString& line) { inner.append(line); });
    Log::line(QStringLiteral("T"), QStringLiteral("to inner"));
    Log::setSink(previous);
    Log::line(QStringLiteral("T"), QStringLiteral("to outer"));
    // The sink captures a local list by reference, so it has to be out of use before the test
    // returns.
    Log::setSink(original);

    EXPECT_EQ(inner, QStringList{QStringLiteral("[T] to inner")});
    EXPECT_EQ(outer, QStringList{QStringLiteral("[T] to outer")});
}

TEST(Log, ASinkMayLogItself)
{
    QStringList seen;
    Log::Sink original = Log::setSink([&](const QString& line) {
        seen.append(line);
        // Only the first line is echoed. The echo re-enters this sink with two entries seen, which
        // ends the recursion.
        if (seen.size() == 1)
            Log::line(QStringLiteral("Echo"), line);
    });
    Log::line(QStringLiteral("T"), QStringLiteral("once"));
    Log::setSink(original);
    EXPECT_EQ(seen, QStringList({QStringLiteral("[T] once"), QStringLiteral("[Echo] [T] once")}));
}
