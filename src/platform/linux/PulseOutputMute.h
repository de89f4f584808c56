#pragma once

#include "platform/OutputMute.h"

// The mute switch of the sound server's default sink, through libpulse. Each call opens its
// own short connection and waits for the server's answer, at most a second.
class PulseOutputMute final : public OutputMute {
public:
    std::variant<bool, Failure> isMuted() override;
    std::optional<Failure> setMuted(bool muted) override;
};
