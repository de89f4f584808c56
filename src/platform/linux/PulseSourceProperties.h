#pragma once

#include <QHash>
#include <QString>
#include <optional>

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
// Whether the server has the source `id` (an audio device id) at this moment; nothing when it
// did not answer in time. Qt's list of devices follows the server a moment late, and a stream
// opened on a source that is gone never becomes ready: Qt then waits for it forever.
std::optional<bool> hasSource(const QString& id);
// The name of the desktop's default source as the server has it now; nothing when it did not
// answer in time or has none. Qt's idea of the default is the one it saw first, and may never
// have been right.
std::optional<QString> defaultSource();
} // namespace PulseSourceProperties
