/*
 * Lets a test check which sounds were requested, in order and with their volumes, while nothing is
 * heard.
 */
#pragma once

#include <QList>
#include <QPair>
#include <QStringList>

#include "platform/SoundPlayer.h"

// Records the sounds and bells asked for.
class FakeSoundPlayer final : public SoundPlayer {
public:
    bool play(const QString& name, double volume = 1.0) override
    {
        played.append({name, volume});
        // Any name succeeds.
        return true;
    }
    void beep() override { ++beeps; }

    QList<QPair<QString, double>> played;
    int beeps = 0;
};
