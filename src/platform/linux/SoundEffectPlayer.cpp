/*
 * Draws a few short sounds from recipes, keeps them as WAV files in the cache folder and plays
 * them by name. The first play, or an earlier call to prepare, does this work once: each recipe is
 * drawn to samples, wrapped in a header, written if the file differs, and loaded into an effect
 * stored under the recipe's name. Playing then only looks the name up, and an unknown one gives
 * false. The system beep uses none of this.
 */
#include "platform/linux/SoundEffectPlayer.h"

#include <QApplication>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/Files.h"
#include "foundation/Paths.h"
#include "foundation/WaveHeader.h"

namespace {

constexpr int sampleRate = 44100;

// A sound made of decaying partials: frequencies (Hz) with their weights, a length and how fast
// it fades. `sweep` bends every partial down to that fraction of its pitch over the sound.
struct Recipe {
    const char* name;
    double seconds;
    double decay;
    // Weights within a recipe add up to 1, which keeps the sum of the sines between -1 and 1.
    std::vector<std::pair<double, double>> partials;
    double sweep = 1.0;
};

const Recipe recipes[] = {
    {"Tink", 0.12, 40.0, {{2637.0, 0.6}, {5274.0, 0.25}, {3951.0, 0.15}}},
    {"Pop", 0.10, 30.0, {{620.0, 0.8}, {1240.0, 0.2}}, 0.45},
    {"Glass", 0.45, 9.0, {{1318.5, 0.5}, {1975.5, 0.3}, {2637.0, 0.2}}},
};

std::vector<qint16> draw(const Recipe& recipe)
{
    const int frames = int(recipe.seconds * sampleRate);
    std::vector<qint16> samples(size_t(frames), 0);
    std::vector<double> phases(recipe.partials.size(), 0.0);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRate;
        // Falls in a straight line from 1 to `sweep`: halfway through Pop it is 1 - 0.55 * 0.5 =
        // 0.725, so the 620 Hz partial sounds at 449.5 Hz.
        const double bend = 1.0 + (recipe.sweep - 1.0) * (t / recipe.seconds);
        // The first 2 ms fade in, since a sound starting at full strength would click.
        const double attack = std::min(1.0, t / 0.002);
        double value = 0;
        for (size_t p = 0; p < recipe.partials.size(); ++p) {
            // The phase is summed step by step because the pitch moves: each sample adds only its
            // own share, so the wave stays continuous.
            phases[p] += 2 * M_PI * recipe.partials[p].first * bend / sampleRate;
            value += recipe.partials[p].second * std::sin(phases[p]);
        }
        // With weights adding up to 1 the peak stays under 0.7 * 32767, about 22937, so the cast
        // cannot overflow. Heavier partials would use up that headroom.
        samples[size_t(i)] = qint16(0.7 * 32767 * attack * std::exp(-recipe.decay * t) * value);
    }
    return samples;
}

QByteArray wav(const std::vector<qint16>& samples)
{
    const auto dataBytes = quint32(samples.size() * sizeof(qint16));
    return WaveHeader::pcm({.sampleRate = sampleRate}, dataBytes) +
           QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(dataBytes));
}

// Written whole or not at all: another run may be playing the file this one replaces.
bool keep(const QString& path, const QByteArray& bytes)
{
    // An identical file is left alone, so later runs write nothing, while a changed recipe
    // replaces its old file.
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() && existing.readAll() == bytes)
        return true;
    return Files::writeAtomically(path, bytes);
}

} // namespace

SoundEffectPlayer::SoundEffectPlayer(QObject* parent) : QObject(parent) {}

QString SoundEffectPlayer::folder()
{
    return Paths::cacheDirectory() + QStringLiteral("/sounds");
}

void SoundEffectPlayer::prepare()
{
    // The flag is set before the work, so a sound whose file could not be written is not tried
    // again by this player.
    if (std::exchange(m_prepared, true))
        return;
    const QString sounds = folder();
    Files::makeFolder(sounds);
    // A write a kill cut short leaves its temporary file.
    Files::removeLeftoverSaves(sounds);
    for (const Recipe& recipe : recipes) {
        const QString name = QString::fromLatin1(recipe.name);
        const QString path = sounds + QLatin1Char('/') + name + QStringLiteral(".wav");
        if (!keep(path, wav(draw(recipe))))
            continue;
        auto* sound = new QSoundEffect(this);
        sound->setSource(QUrl::fromLocalFile(path));
        m_effects.insert(name, sound);
    }
}

SoundEffectPlayer::~SoundEffectPlayer() = default;

// A sound still loading plays once it has loaded.
bool SoundEffectPlayer::play(const QString& name, double volume)
{
    prepare();
    QSoundEffect* sound = m_effects.value(name);
    if (!sound)
        return false;
    sound->setVolume(float(std::clamp(volume, 0.0, 1.0)));
    sound->play();
    return true;
}

// Does not prepare anything itself: false until the sounds have been prepared and this one has
// finished loading.
bool SoundEffectPlayer::isLoaded(const QString& name) const
{
    const QSoundEffect* sound = m_effects.value(name);
    return sound && sound->status() == QSoundEffect::Ready;
}

void SoundEffectPlayer::beep()
{
    QApplication::beep();
}
