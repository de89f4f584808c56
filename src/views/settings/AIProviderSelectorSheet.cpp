/*
 * Lists the AI providers by their stored names and writes a picked one to the settings. The
 * selection is read from the settings on each call, and their change signal is passed on, so no
 * copy here can go stale.
 */
#include "views/settings/AIProviderSelectorSheet.h"

#include "models/AIProvider.h"
#include "models/AppSettings.h"

AIProviderSelectorSheet::AIProviderSelectorSheet(AppSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &AppSettings::commandModeProviderChanged, this,
            &AIProviderSelectorSheet::selectedProviderChanged);
}

QString AIProviderSelectorSheet::selectedProvider() const
{
    return rawValue(m_settings.commandModeProvider());
}

QStringList AIProviderSelectorSheet::providers()
{
    QStringList names;
    for (const auto& [provider, name] : RawValues<AIProvider>::table)
        names.append(QString::fromLatin1(name));
    return names;
}

void AIProviderSelectorSheet::choose(const QString& provider)
{
    // A text that matches no provider writes nothing, yet the sheet still closes.
    if (const std::optional<AIProvider> chosen = fromRawValue<AIProvider>(provider))
        m_settings.setCommandModeProvider(*chosen);
    emit dismiss();
}
