#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include "views/settings/DictationModesSheet.h"
#include "views/settings/KeyboardShortcutsSheet.h"
#include "views/settings/LanguageSelectorSheet.h"
#include "views/settings/MicrophoneSelectorSheet.h"

class AppSettings;
class AccessibilityService;
class KeyboardShortcutService;
class SettingsPane;


// The General page: the one-line summaries of the dictation settings and which of its sheets
// shows. The page writes no setting; the summaries follow every change of the settings.
class GeneralSettingsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(GeneralSettingsViewModel)
    Q_PROPERTY(QString modesSummary READ modesSummary NOTIFY summariesChanged)
    Q_PROPERTY(QString microphoneSummary READ microphoneSummary NOTIFY summariesChanged)
    Q_PROPERTY(QString languageSummary READ languageSummary NOTIFY summariesChanged)
    Q_PROPERTY(bool showKeyboardShortcuts MEMBER m_showKeyboardShortcuts NOTIFY showKeyboardShortcutsChanged)
    Q_PROPERTY(bool showMicrophoneSelector MEMBER m_showMicrophoneSelector NOTIFY showMicrophoneSelectorChanged)
    Q_PROPERTY(bool showLanguageSelector MEMBER m_showLanguageSelector NOTIFY showLanguageSelectorChanged)
    Q_PROPERTY(bool showModesSelector MEMBER m_showModesSelector NOTIFY showModesSelectorChanged)

public:
    explicit GeneralSettingsView(QObject* parent = nullptr);
    GeneralSettingsView(AppSettings& settings, AccessibilityService& accessibility, KeyboardShortcutService& shortcuts,
                        MicrophoneSelectorSheet::Discovery microphones, QObject* parent = nullptr);

    QString modesSummary() const;
    QString microphoneSummary() const;
    QString languageSummary() const;

    // Each time the page comes on screen.
    Q_INVOKABLE void appeared();
    // A fresh model for each opening of a sheet, over the page's settings; the sheet owns it.
    Q_INVOKABLE LanguageSelectorSheet* makeLanguageSheet();
    Q_INVOKABLE MicrophoneSelectorSheet* makeMicrophoneSheet();
    Q_INVOKABLE DictationModesSheet* makeModesSheet();
    Q_INVOKABLE KeyboardShortcutsSheet* makeShortcutsSheet();
    // Where the shortcuts sheet opens the desktop's keyboard settings; none hides its button.
    void setSettingsPane(SettingsPane* pane) { m_settingsPane = pane; }

signals:
    void summariesChanged();
    void showKeyboardShortcutsChanged();
    void showMicrophoneSelectorChanged();
    void showLanguageSelectorChanged();
    void showModesSelectorChanged();

private:
    AppSettings& m_settings;
    AccessibilityService& m_accessibility;
    KeyboardShortcutService& m_shortcuts;
    SettingsPane* m_settingsPane = nullptr;
    MicrophoneSelectorSheet::Discovery m_microphones;
    bool m_showKeyboardShortcuts = false;
    bool m_showMicrophoneSelector = false;
    bool m_showLanguageSelector = false;
    bool m_showModesSelector = false;
};
