#pragma once

#include <QObject>
#include <QQmlEngine>
#include <array>

// One bar of the recording pill's waveform: a short rounded bar whose height follows the
// microphone level, each of nine bars by its own factor so the row reads as a wave.
class WaveformBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr std::array<double, 9> factors{0.6, 0.8, 1.0, 0.9, 1.0, 0.9, 1.0, 0.8, 0.6};
    static constexpr double silentHeight = 4;
    static constexpr double levelHeight = 10;

    explicit WaveformBar(QObject* parent = nullptr) : QObject(parent) {}

    // The bar's height at `audioLevel`: 4 at silence, 10 to 14 at full level. A level outside
    // 0-1 is clamped; one that is not a number draws the silent bar.
    Q_INVOKABLE static double height(int index, float audioLevel);
};
