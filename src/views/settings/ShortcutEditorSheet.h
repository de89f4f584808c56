#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUuid>
#include <optional>

#include "models/KeyCode.h"
#include "models/ShortcutAction.h"

class AppSettings;
class KeyboardShortcutService;
class Scheduler;

// The shortcut editor's rules: it records up to three held keys through the shortcut service,
// shows them as they go down, stops two seconds after a click once keys are held, and adds or
// replaces a binding. The recording is cancelled however the editor goes, its destruction
// included, so the dictation keys work again at once.
class ShortcutEditorSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShortcutEditorSheetModel)
    QML_UNCREATABLE("made by the keyboard shortcuts sheet")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString confirmTitle READ confirmTitle CONSTANT)
    Q_PROPERTY(QString actionTitle READ actionTitle CONSTANT)
    Q_PROPERTY(QString actionDescription READ actionDescription CONSTANT)
    Q_PROPERTY(QStringList keyLabels READ keyLabels NOTIFY keysChanged)
    Q_PROPERTY(bool hasTooManyKeys READ hasTooManyKeys NOTIFY keysChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY keysChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    static constexpr qint64 checkDelayMs = 2000;
    static constexpr qsizetype maximumKeys = 3;

    // Edits the binding `existingShortcutId` when given, else adds one for `action`.
    ShortcutEditorSheet(AppSettings& settings, KeyboardShortcutService& service, Scheduler& scheduler,
                        ShortcutAction action, std::optional<QUuid> existingShortcutId, QObject* parent = nullptr);
    ~ShortcutEditorSheet() override;

    QString title() const;
    QString confirmTitle() const;
    QString actionTitle() const;
    QString actionDescription() const;
    QList<KeyCode> keys() const { return m_keys; }
    QStringList keyLabels() const;
    bool hasTooManyKeys() const { return m_keys.size() > maximumKeys; }
    bool canConfirm() const { return !m_keys.isEmpty() && !hasTooManyKeys(); }
    bool isRecording() const { return m_isRecording; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }

    // A click on the recording area.
    Q_INVOKABLE void startRecording();
    // Stores the binding; true when stored (the sheet then closes), else the error shows.
    Q_INVOKABLE bool confirm();
    // Return confirms, during a recording too: the press that confirms is the confirm key, not
    // one of the keys, so a Return the recording has already caught is dropped again.
    Q_INVOKABLE bool confirmOnReturn();
    // The sheet is gone, however it went: the service's recording is cancelled (once, a stored
    // confirm having done it already).
    Q_INVOKABLE void closed();

signals:
    void keysChanged();
    void isRecordingChanged();
    void errorMessageChanged();
    // The two-second check ended the recording with the keys held.
    void recordingStoppedByItself();

private:
    void recordedKeysPublished();
    void followUpCheck();
    void setKeys(const QList<KeyCode>& keys);
    void setRecording(bool recording);
    void setErrorMessage(const std::optional<QString>& message);

    AppSettings& m_settings;
    KeyboardShortcutService& m_service;
    Scheduler& m_scheduler;
    const ShortcutAction m_action;
    const std::optional<QUuid> m_existingShortcutId;
    QList<KeyCode> m_keys;
    // What the editor showed before a Return joined the recording.
    QList<KeyCode> m_keysBeforeReturn;
    bool m_isRecording = false;
    std::optional<QString> m_errorMessage;
    // The recording was cancelled on the way out: a stored confirm or a close.
    bool m_isClosed = false;
};
