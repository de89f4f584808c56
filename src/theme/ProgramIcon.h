#pragma once

#include <QIcon>

// Kelvora's own icon: the waveform in white on a blue rounded square, the same in both
// appearances. Its windows carry it, and cards that show Kelvora beside another application
// draw it.
class ProgramIcon {
public:
    static QIcon icon();
};
