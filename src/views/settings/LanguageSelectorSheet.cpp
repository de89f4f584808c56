/*
 * Shows the dictation languages with the user's selection and passes changes on to the settings.
 * The selection and the auto-detect switch live only there: setters write to the settings, and
 * their signals tell the view to read again.
 */
#include "views/settings/LanguageSelectorSheet.h"

#include <QVariantMap>

#include "models/AppSettings.h"
#include "models/DictationLanguages.h"

LanguageSelectorSheet::LanguageSelectorSheet(AppSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &AppSettings::languageAutoDetectChanged, this, &LanguageSelectorSheet::autoDetectChanged);
    connect(&m_settings, &AppSettings::selectedLanguagesChanged, this, &LanguageSelectorSheet::selectionChanged);
}

bool LanguageSelectorSheet::autoDetect() const
{
    return m_settings.languageAutoDetect();
}

void LanguageSelectorSheet::setAutoDetect(bool value)
{
    // Emits nothing itself; autoDetectChanged follows from the settings' own signal.
    m_settings.setLanguageAutoDetect(value);
}

QString LanguageSelectorSheet::descriptionText() const
{
    return autoDetect() ? QStringLiteral("Auto-detect is on. Kelvora will try to detect the language you are speaking.")
                        : QStringLiteral("Select the languages you want to use with Kelvora");
}

QString LanguageSelectorSheet::countText() const
{
    return QStringLiteral("%1 languages").arg(m_settings.selectedLanguages().size());
}

QStringList LanguageSelectorSheet::selectedLanguages() const
{
    // A QSet has no defined order, so the list tells which languages are selected but not in what
    // order to show them.
    return m_settings.selectedLanguages().values();
}

QVariantList LanguageSelectorSheet::languages()
{
    // Built on the first call and kept, so later calls return a cheap, implicitly shared copy.
    static const QVariantList rows = [] {
        QVariantList built;
        for (const DictationLanguage& language : DictationLanguages::all())
            built.append(QVariantMap{{QStringLiteral("code"), language.code},
                                     {QStringLiteral("name"), language.name},
                                     {QStringLiteral("flag"), language.flag}});
        return built;
    }();
    return rows;
}

void LanguageSelectorSheet::toggleLanguage(const QString& code)
{
    QSet<QString> selected = m_settings.selectedLanguages();
    // remove reports whether the code was in the set. From {en, de}, toggling de leaves {en}, and
    // toggling it again restores both. This works on a copy, so the settings see one write.
    if (!selected.remove(code))
        selected.insert(code);
    m_settings.setSelectedLanguages(selected);
}
