#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <optional>

#include "models/DictationMode.h"
#include "views/settings/ModeEditorSheet.h"

class AppSettings;


// The dictation modes sheet: the stored modes in their stored order, which one is active, and
// the editor's presentation. Select, delete and the editor's confirm each write once, on the
// click; opening the sheet writes nothing.
class DictationModesSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DictationModesSheetModel)
    QML_UNCREATABLE("made by the General page")
    // Each entry: id, name, description, icon, isBuiltIn. A row is active when its id equals
    // activeModeId exactly; apart, so that a selection does not rebuild the list.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString activeModeId READ activeModeId NOTIFY activeModeIdChanged)
    Q_PROPERTY(bool showModeEditor MEMBER m_showModeEditor NOTIFY showModeEditorChanged)

public:
    explicit DictationModesSheet(AppSettings& settings, QObject* parent = nullptr);

    // The row's second line: the prompt, or its first 50 characters and "...", or the text of
    // the clean transcription when it is empty.
    static QString description(const QString& systemPrompt);
    // The symbol of a mode, by its id.
    static QString iconName(const QString& modeId);

    QVariantList rows() const;
    QString activeModeId() const;

    // The row at `index` of rows().
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void edit(int index);
    Q_INVOKABLE void deleteMode(int index);
    Q_INVOKABLE void create();
    // A fresh editor for `editingMode`, owned by the sheet that shows it.
    Q_INVOKABLE ModeEditorSheet* makeEditor();

signals:
    void rowsChanged();
    void activeModeIdChanged();
    void showModeEditorChanged();

private:
    std::optional<DictationMode> modeAt(int index) const;
    void presentEditor(std::optional<DictationMode> mode);

    AppSettings& m_settings;
    bool m_showModeEditor = false;
    std::optional<DictationMode> m_editingMode;
};
