/*
 * Holds the mute state in a plain field that a test can preset and read back, with no sound system
 * involved.
 */
#pragma once

#include "platform/OutputMute.h"

// A mute switch in memory; `failing` makes every call fail.
class FakeOutputMute final : public OutputMute {
public:
    std::variant<bool, Failure> isMuted() override
    {
        if (failing)
            return Failure{QStringLiteral("no sound server")};
        return muted;
    }
    std::optional<Failure> setMuted(bool value) override
    {
        if (failing)
            return Failure{QStringLiteral("no sound server")};
        muted = value;
        // Counts successful calls, even those that set the value already held.
        ++changes;
        return std::nullopt;
    }

    bool muted = false;
    bool failing = false;
    int changes = 0;
};
