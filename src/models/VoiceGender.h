#pragma once

#include <array>
#include <utility>

#include "models/RawValue.h"

// A read-aloud voice's gender; the stored text is also what the voice list shows.
enum class VoiceGender { Male, Female };

template <>
struct RawValues<VoiceGender> {
    static constexpr std::array table{
        std::pair{VoiceGender::Male, "Male"},
        std::pair{VoiceGender::Female, "Female"},
    };
};
