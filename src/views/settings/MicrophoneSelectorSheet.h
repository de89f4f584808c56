#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <functional>

#include "services/AudioDevice.h"

class AppSettings;

// The microphone sheet: the automatic choice, each external microphone and the built-in one.
// A click stores the choice and leaves the sheet open; opening it writes nothing.
class MicrophoneSelectorSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MicrophoneSelectorSheetModel)
    QML_UNCREATABLE("made by the General page")
    // Each row: title, subtitle (empty for none), isSelected; in the order shown.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    using Discovery = std::function<QList<AudioDevice>()>;

    MicrophoneSelectorSheet(AppSettings& settings, Discovery discover, QObject* parent = nullptr);

    // Sorts the recorder's devices into the external list; runs at each opening.
    void loadDevices();
    QList<AudioDevice> externalMicrophones() const { return m_externalMicrophones; }
    QString autoDetectedDevice() const;
    bool hasExternalMic() const { return !m_externalMicrophones.isEmpty(); }

    QVariantList rows() const;
    // The row at `index` of rows(): stores its id and name.
    Q_INVOKABLE void choose(int index);

signals:
    void rowsChanged();
    void dismiss();

private:
    struct Choice {
        QString id;
        QString name;
    };
    Choice choiceAt(int index) const;

    AppSettings& m_settings;
    Discovery m_discover;
    QList<AudioDevice> m_externalMicrophones;
};
