/*
 * Turns a filtered list of input devices into the rows shown, and a clicked row back into the id
 * and name that are stored. loadDevices() fills the external list, which rows() and choiceAt()
 * both read, so these two must keep the same order: automatic first, the external microphones
 * next, built-in last. A changed selection in the settings and a fresh device list both end in
 * rowsChanged, after which the page reads the rows again.
 */
#include "views/settings/MicrophoneSelectorSheet.h"

#include <QVariantMap>

#include "models/AppSettings.h"
#include "services/AudioRecorderService.h"

namespace {

const QString kAuto = QStringLiteral("auto");
const QString kBuiltIn = QStringLiteral("builtin");

// Finds the word anywhere in the name, whatever its case: "ZoomAudioDevice" becomes
// "zoomaudiodevice", contains "zoom" and is dropped. Words added to the list must be lower case,
// or they can never match.
bool isDropped(const QString& name)
{
    const QString lower = name.toLower();
    for (const char* word : {"teams", "zoom", "virtual", "aggregate"}) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

QVariantMap row(const QString& title, const QString& subtitle, bool isSelected)
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("isSelected"), isSelected}};
}

} // namespace

MicrophoneSelectorSheet::MicrophoneSelectorSheet(AppSettings& settings, Discovery discover, QObject* parent)
    : QObject(parent), m_settings(settings), m_discover(std::move(discover))
{
    connect(&m_settings, &AppSettings::selectedMicrophoneIdChanged, this, &MicrophoneSelectorSheet::rowsChanged);
    // Calls the discovery function at once, so it must hold a callable; an empty std::function
    // would throw here.
    loadDevices();
}

void MicrophoneSelectorSheet::loadDevices()
{
    // Without the clearing, each reload would append the same devices again.
    m_externalMicrophones.clear();
    for (const AudioDevice& device : m_discover()) {
        if (!AudioRecorderService::isBuiltInDevice(device.name, device.formFactor) && !isDropped(device.name))
            m_externalMicrophones.append(device);
    }
    emit rowsChanged();
}

// Without an external microphone the automatic choice is the machine's own.
QString MicrophoneSelectorSheet::autoDetectedDevice() const
{
    // first() must not be called on an empty list, hence the test before it.
    return hasExternalMic() ? m_externalMicrophones.first().name : QStringLiteral("Built-in microphone");
}

MicrophoneSelectorSheet::Choice MicrophoneSelectorSheet::choiceAt(int index) const
{
    if (index == 0)
        return {kAuto, QStringLiteral("Auto-detect (") + autoDetectedDevice() + QLatin1Char(')')};
    // Row 0 is the automatic choice, so external microphones start at row 1. With two of them,
    // rows 1 and 2 read entries 0 and 1, and row 3 falls through to the built-in one.
    if (index <= m_externalMicrophones.size()) {
        const AudioDevice& device = m_externalMicrophones.at(index - 1);
        return {device.id, device.name};
    }
    return {kBuiltIn, QStringLiteral("Built-in mic")};
}

QVariantList MicrophoneSelectorSheet::rows() const
{
    const QString selected = m_settings.selectedMicrophoneId();
    QVariantList rows;
    // An id that was never stored is empty and marks this row, just as "auto" does.
    rows.append(row(QStringLiteral("Auto-detect (") + autoDetectedDevice() + QLatin1Char(')'),
                    hasExternalMic() ? QStringLiteral("Overrides other mics when connected")
                                     : QStringLiteral("Uses built-in microphone"),
                    selected == kAuto || selected.isEmpty()));
    for (const AudioDevice& device : m_externalMicrophones) {
        // Only a microphone that really is attached over Bluetooth says so.
        rows.append(row(device.name, device.bus == QLatin1String("bluetooth") ? QStringLiteral("Bluetooth") : QString(),
                        selected == device.id));
    }
    rows.append(row(QStringLiteral("Built-in mic (recommended)"), QString(), selected == kBuiltIn));
    return rows;
}

void MicrophoneSelectorSheet::choose(int index)
{
    // The choice is taken by value before anything is written, so both setters use the same row
    // even though the first one can trigger rowsChanged. The stored name is choiceAt()'s, not the
    // row's title: the built-in row stores "Built-in mic" without "(recommended)".
    const Choice choice = choiceAt(index);
    m_settings.setSelectedMicrophoneId(choice.id);
    m_settings.setSelectedMicrophoneName(choice.name);
}
