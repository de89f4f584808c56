#pragma once

#include <QObject>
#include <QStringList>

// Read-aloud. For now it accepts texts and remembers them; speaking them arrives with the
// speech pipeline.
class InstantTTSService : public QObject {
    Q_OBJECT

public:
    static InstantTTSService& shared();
    using QObject::QObject;

    void speak(const QString& text);
    const QStringList& requestedTexts() const { return m_requested; }

private:
    QStringList m_requested;
};
