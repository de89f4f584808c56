#pragma once

#include <QHash>
#include <QString>

// What the sound server says about each capture source beyond its name: how it is attached
// ("usb", "bluetooth", "pci", ...) and what it is ("internal", "webcam", "headset", ...).
// Either may be empty when the server does not know.
struct SourceProperties {
    QString bus;
    QString formFactor;
};

namespace PulseSourceProperties {
// The properties of every source, keyed by the source's name (the audio device id). Gives up
// after a short wait, so a silent or absent server yields an empty table, not a frozen window.
QHash<QString, SourceProperties> query();
} // namespace PulseSourceProperties
