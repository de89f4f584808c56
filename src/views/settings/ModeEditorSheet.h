#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <optional>

#include "models/DictationMode.h"

class AppSettings;

// The mode editor: a new mode when made without one, else the given mode, whose name stays
// fixed when it is built in. The fields are filled once, when the editor is made, so each
// presentation starts from its mode alone. Nothing is stored until confirm().
class ModeEditorSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ModeEditorSheetModel)
    QML_UNCREATABLE("made by the modes sheet")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString systemPrompt READ systemPrompt WRITE setSystemPrompt NOTIFY systemPromptChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString confirmTitle READ confirmTitle CONSTANT)
    Q_PROPERTY(bool isBuiltIn READ isBuiltIn CONSTANT)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY nameChanged)

public:
    ModeEditorSheet(AppSettings& settings, std::optional<DictationMode> mode, QObject* parent = nullptr);

    // An upper-case UUID in its 36-character text form.
    static QString newId();

    QString name() const { return m_name; }
    void setName(const QString& value);
    QString systemPrompt() const { return m_systemPrompt; }
    void setSystemPrompt(const QString& value);
    QString title() const;
    QString confirmTitle() const;
    bool isBuiltIn() const;
    // The name has something besides blanks.
    bool canConfirm() const;

    // Stores the new or changed mode; false (and nothing stored) while the name is blank.
    Q_INVOKABLE bool confirm();

signals:
    void nameChanged();
    void systemPromptChanged();

private:
    AppSettings& m_settings;
    const std::optional<DictationMode> m_mode;
    QString m_name;
    QString m_systemPrompt;
};
