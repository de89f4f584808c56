#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include "models/KeyCode.h"
#include "models/ShortcutAction.h"

class AppSettings;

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

public:
    explicit KeyboardShortcutsSheet(AppSettings& settings, QObject* parent = nullptr);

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

    // Removes the binding with the id in text form.
    Q_INVOKABLE void removeShortcut(const QString& id);
    // The default bindings, each with a new id; the provider stays.
    Q_INVOKABLE void resetToDefaults();

signals:
    void sectionsChanged();
    void providerChanged();

private:
    AppSettings& m_settings;
};
