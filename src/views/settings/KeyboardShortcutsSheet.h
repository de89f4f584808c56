#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <QUuid>
#include <optional>

#include "models/KeyCode.h"
#include "models/ShortcutAction.h"
#include "views/settings/AIProviderSelectorSheet.h"
#include "views/settings/ShortcutEditorSheet.h"

class AccessibilityService;
class AppSettings;
class KeyboardShortcutService;
class Scheduler;
class SettingsPane;

// The keyboard shortcuts sheet's rules: the four actions' bindings as key labels a Linux user
// knows, which rows may be deleted, the command-mode provider, the fixed reading hotkeys, and
// the reset. Every write goes through the settings, on a click only.
class KeyboardShortcutsSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(KeyboardShortcutsSheetModel)
    QML_UNCREATABLE("made by the General page")
    // Each entry: action, title, description, bindings (each: id, keys (labels), canDelete),
    // in the order hands-free, push-to-talk, command mode, paste last transcript.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(QString providerName READ providerName NOTIFY providerChanged)
    Q_PROPERTY(QString providerSymbol READ providerSymbol NOTIFY providerChanged)
    Q_PROPERTY(QString commandModeDescription READ commandModeDescription NOTIFY providerChanged)
    // Each entry: title, description, keys (labels).
    Q_PROPERTY(QVariantList readOnlyRows READ readOnlyRows CONSTANT)
    Q_PROPERTY(bool hasPermission READ hasPermission NOTIFY permissionChanged)
    Q_PROPERTY(QString noteTitle READ noteTitle NOTIFY permissionChanged)
    // What the user can do about a missing permission; empty when nothing helps but Refresh.
    Q_PROPERTY(QString noteHint READ noteHint NOTIFY permissionChanged)
    // The desktop has keyboard settings to open; the button shows only then.
    Q_PROPERTY(bool canOpenKeyboardSettings READ canOpenKeyboardSettings CONSTANT)
    Q_PROPERTY(bool showEditor MEMBER m_showEditor NOTIFY showEditorChanged)
    Q_PROPERTY(bool showAIProviderSelector MEMBER m_showAIProviderSelector NOTIFY showAIProviderSelectorChanged)

public:
    KeyboardShortcutsSheet(AppSettings& settings, KeyboardShortcutService& shortcuts, AccessibilityService& accessibility,
                           Scheduler& scheduler, SettingsPane* settingsPane = nullptr, QObject* parent = nullptr);

    // The key's label on this desktop: Right Ctrl stands for fn, the other modifiers by their
    // Linux names, Backspace and Enter for delete and return; letters, digits and the rest as
    // stored.
    static QString keyLabel(KeyCode key);
    static QString actionDescription(ShortcutAction action);

    QVariantList sections() const;
    QString providerName() const;
    QString providerSymbol() const;
    QString commandModeDescription() const;
    static QVariantList readOnlyRows();

    bool hasPermission() const;
    QString noteTitle() const;
    QString noteHint() const;

    bool canOpenKeyboardSettings() const;
    Q_INVOKABLE void openKeyboardSettings();

    // Each time the sheet comes on screen, and on Refresh.
    Q_INVOKABLE void checkPermission();
    // The editor for a new binding of `action` (raw value), or for the binding `id`.
    Q_INVOKABLE void add(const QString& action);
    Q_INVOKABLE void edit(const QString& action, const QString& id);
    Q_INVOKABLE void chooseProvider();
    // Fresh models for each presentation, owned by the sheets that show them.
    Q_INVOKABLE ShortcutEditorSheet* makeEditor();
    Q_INVOKABLE AIProviderSelectorSheet* makeProviderSheet();

    // Removes the binding with the id in text form.
    Q_INVOKABLE void removeShortcut(const QString& id);
    // The default bindings, each with a new id; the provider stays.
    Q_INVOKABLE void resetToDefaults();

signals:
    void sectionsChanged();
    void providerChanged();
    void permissionChanged();
    void showEditorChanged();
    void showAIProviderSelectorChanged();

private:
    void presentEditor(const QString& action, std::optional<QUuid> id);

    AppSettings& m_settings;
    KeyboardShortcutService& m_shortcuts;
    AccessibilityService& m_accessibility;
    Scheduler& m_scheduler;
    SettingsPane* m_settingsPane;
    bool m_showEditor = false;
    bool m_showAIProviderSelector = false;
    ShortcutAction m_editingAction = ShortcutAction::HandsFree;
    std::optional<QUuid> m_editingShortcutId;
};
