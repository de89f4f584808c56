#pragma once

#include <QHash>
#include <QObject>

#include "platform/SoundPlayer.h"

class QSoundEffect;

// Our own short sounds, drawn into WAV files and played through the desktop's sound server; the
// bell is the X server's. Nothing is drawn nor the sound server reached before the sounds are
// prepared or first played: the sign-in screen plays none.
//
// The files lie in one folder of the cache that every run shares and rewrites only when they
// differ, so that a run ended by a kill or a crash leaves nothing more behind.
class SoundEffectPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT

public:
    explicit SoundEffectPlayer(QObject* parent = nullptr);
    ~SoundEffectPlayer() override;

    bool play(const QString& name, double volume = 1.0) override;
    void beep() override;
    void prepare() override;

    QStringList names() const { return m_effects.keys(); }
    // "sounds" in the cache folder.
    static QString folder();
    // Whether the sound server has the named sound ready to play.
    bool isLoaded(const QString& name) const;

private:
    bool m_prepared = false;
    QHash<QString, QSoundEffect*> m_effects;
};
