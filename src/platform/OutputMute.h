#pragma once

#include <QString>
#include <optional>
#include <variant>

// Whether the desktop's sound output is muted, and muting it; either may fail, with a text
// that says why.
class OutputMute {
public:
    struct Failure {
        QString message;
    };

    virtual ~OutputMute() = default;
    virtual std::variant<bool, Failure> isMuted() = 0;
    // Nothing on success.
    virtual std::optional<Failure> setMuted(bool muted) = 0;
};
