#pragma once

#include <QString>

// Short feedback sounds ("Tink", "Pop", "Glass") and the desktop's bell.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays the named sound at `volume` (0 to 1); false when there is no sound of that name.
    virtual bool play(const QString& name, double volume = 1.0) = 0;
    virtual void beep() = 0;
    // Makes the sounds ready, so that the first one plays as soon as the later ones; a player not
    // prepared makes them on its first play.
    virtual void prepare() {}

    // The process's one player, whose sound files are removed when the program quits.
    static SoundPlayer& shared();
};
