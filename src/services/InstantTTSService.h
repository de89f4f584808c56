#pragma once

#include <QObject>
#include <QStringList>
#include <optional>

// Read-aloud. For now a text it is given counts as being read at once, so the tray and the
// hotkeys have state to follow; generating and playing speech arrives with the speech pipeline.
class InstantTTSService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY stateChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString currentText READ currentTextOrEmpty NOTIFY stateChanged)

public:
    static InstantTTSService& shared();
    using QObject::QObject;

    // Reads `text` aloud; an empty text is ignored.
    void speak(const QString& text);
    // Resumes when paused, else pauses while speaking, else does nothing.
    void togglePause();
    // Stops and forgets everything that was being read.
    Q_INVOKABLE void stop();

    bool isSpeaking() const { return m_isSpeaking; }
    bool isPaused() const { return m_isPaused; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& currentText() const { return m_currentText; }
    QString currentTextOrEmpty() const { return m_currentText.value_or(QString()); }
    const std::optional<QString>& error() const { return m_error; }

    const QStringList& requestedTexts() const { return m_requested; }

signals:
    // Any of speaking, paused, loading, current text or error changed.
    void stateChanged();

private:
    bool m_isSpeaking = false;
    bool m_isPaused = false;
    bool m_isLoading = false;
    std::optional<QString> m_currentText;
    std::optional<QString> m_error;
    QStringList m_requested;
};
