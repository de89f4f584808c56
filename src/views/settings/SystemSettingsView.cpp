/*
 * Stands between a settings page's controls and two services, the stored settings and the speech
 * preview. A slider move goes through snapped and then store, which writes it with the setter it
 * is given; the settings' change signal comes back as valuesChanged, and the labels are formatted
 * anew from the stored values. The chosen voice is looked up from its stored id on each read, so
 * no copy of it can go stale. Either service may be null: readings that need it turn empty or to a
 * placeholder, and writes do nothing.
 */
#include "views/settings/SystemSettingsView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Text.h"
#include "models/RawValue.h"
#include "models/VoiceSettings.h"

SystemSettingsView::SystemSettingsView(QObject* parent)
    : SystemSettingsView(AppSettings::shared(), InstantTTSService::shared(), parent)
{
}

SystemSettingsView::SystemSettingsView(AppSettings& settings, InstantTTSService& tts, QObject* parent)
    : QObject(parent)
{
    // Going through the setters makes the signal connections too; plain assignment would leave the
    // page deaf to changes.
    setSettings(&settings);
    setTtsService(&tts);
}

void SystemSettingsView::setSettings(AppSettings* settings)
{
    if (settings == m_settings)
        return;
    // Without this, changes in the old settings would still fire valuesChanged for values that are
    // no longer shown.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings) {
        // These are the seven settings the getters read. A getter for another one needs its signal
        // here, or its binding keeps the old value. The loop compiles only while the signals share
        // one signature.
        for (auto signal : {&AppSettings::themeModeChanged, &AppSettings::preferredVoiceIdChanged,
                            &AppSettings::voiceStabilityChanged, &AppSettings::voiceSimilarityBoostChanged,
                            &AppSettings::voiceStyleChanged, &AppSettings::voiceSpeedChanged,
                            &AppSettings::speedBoostMultiplierChanged})
            connect(m_settings, signal, this, &SystemSettingsView::valuesChanged);
    }
    emit settingsChanged();
    emit valuesChanged();
}

void SystemSettingsView::setTtsService(InstantTTSService* service)
{
    if (service == m_tts)
        return;
    if (m_tts)
        disconnect(m_tts, nullptr, this, nullptr);
    m_tts = service;
    if (m_tts) {
        // previewingVoiceId is made from both properties, so a change of either must refresh it.
        connect(m_tts, &InstantTTSService::isPreviewPlayingChanged, this, &SystemSettingsView::previewChanged);
        connect(m_tts, &InstantTTSService::previewingVoiceIdChanged, this, &SystemSettingsView::previewChanged);
    }
    emit ttsServiceChanged();
    emit previewChanged();
}

double SystemSettingsView::snapped(double value, double lower, double upper, double step)
{
    // Division may leave the step count a hair off a whole number, so it is rounded: 0.7 to 1.3 by
    // 0.05 gives 12. The range must hold whole steps; 0 to 1 by 0.6 would round to 2 steps and let
    // 1.2 through.
    const double lastStep = std::round((upper - lower) / step);
    // The step index is clamped, not the value. On the speed range 1.02 lies 6.4 steps up, rounds
    // to 6 and gives 1.0, while 1.4 lies 14 steps up, is held at 12 and gives 1.3.
    const double k = std::clamp(std::round((value - lower) / step), 0.0, lastStep);
    // Steps are whole hundredths: dividing two exact integers gives the double nearest the decimal.
    return std::round((lower + k * step) * 100.0) / 100.0;
}

QString SystemSettingsView::rateText(double value)
{
    // One decimal is coarser than the 0.05 speed step: 1.05 and 1.1 both read "1.1x", so the value
    // cannot be recovered from its label.
    return Text::format("%.1fx", value);
}

QString SystemSettingsView::percentText(double fraction)
{
    return Text::format("%.0f%%", fraction * 100.0);
}

QString SystemSettingsView::themeMode() const
{
    return m_settings ? m_settings->themeModeText() : QString();
}

QString SystemSettingsView::speedText() const
{
    return label(&AppSettings::voiceSpeed, rateText);
}

QString SystemSettingsView::speedBoostText() const
{
    return label(&AppSettings::speedBoostMultiplier, rateText);
}

QString SystemSettingsView::stabilityText() const
{
    return label(&AppSettings::voiceStability, percentText);
}

QString SystemSettingsView::similarityText() const
{
    return label(&AppSettings::voiceSimilarityBoost, percentText);
}

QString SystemSettingsView::styleText() const
{
    return label(&AppSettings::voiceStyle, percentText);
}

QString SystemSettingsView::label(double (AppSettings::*getter)() const, QString (*format)(double)) const
{
    return m_settings ? format((m_settings->*getter)()) : QString();
}

std::optional<VoiceOption> SystemSettingsView::selectedVoice() const
{
    // No settings and an id the catalogue lacks give the same empty result, which the getters
    // below turn into placeholders or empty text.
    return m_settings ? VoiceOption::voice(m_settings->preferredVoiceId()) : std::nullopt;
}

bool SystemSettingsView::hasSelectedVoice() const
{
    return selectedVoice().has_value();
}

QString SystemSettingsView::selectedVoiceId() const
{
    const auto voice = selectedVoice();
    // This is the catalogue's id, not the stored one, so a stored id without a voice comes out
    // empty.
    return voice ? voice->id : QString();
}

QString SystemSettingsView::selectedVoiceInitial() const
{
    const auto voice = selectedVoice();
    return voice ? Text::prefix(voice->name, 1) : QStringLiteral("?");
}

QString SystemSettingsView::selectedVoiceName() const
{
    const auto voice = selectedVoice();
    return voice ? voice->name : QStringLiteral("Select a voice");
}

QString SystemSettingsView::selectedVoiceDescription() const
{
    const auto voice = selectedVoice();
    return voice ? voice->description : QString();
}

QVariantList SystemSettingsView::voices() const
{
    QVariantList list;
    for (const VoiceOption& voice : VoiceOption::allVoices()) {
        // QML looks these keys up by name at run time, so renaming one breaks the page without
        // breaking the build.
        list.append(QVariantMap{{QStringLiteral("id"), voice.id},
                                {QStringLiteral("name"), voice.name},
                                {QStringLiteral("initial"), Text::prefix(voice.name, 1)},
                                {QStringLiteral("description"), voice.description},
                                {QStringLiteral("gender"), rawValue(voice.gender)}});
    }
    return list;
}

QString SystemSettingsView::previewingVoiceId() const
{
    // The playing flag is asked first, so an id the service may still hold after a preview ends is
    // not reported.
    return m_tts && m_tts->isPreviewPlaying() ? m_tts->previewingVoiceIdOrEmpty() : QString();
}

void SystemSettingsView::setThemeMode(const QString& mode)
{
    // Text that matches no theme mode gives no value, and the stored mode stays as it is.
    if (const auto value = fromRawValue<ThemeMode>(mode); value && m_settings)
        m_settings->setThemeMode(*value);
}

void SystemSettingsView::moveSpeed(double sliderValue)
{
    store(&AppSettings::setVoiceSpeed, snapped(sliderValue, 0.7, 1.3, speedStep));
}

void SystemSettingsView::moveSpeedBoost(double sliderValue)
{
    // Four stops are possible: 1.25, 1.5, 1.75 and 2.0.
    store(&AppSettings::setSpeedBoostMultiplier, snapped(sliderValue, 1.25, 2.0, speedBoostStep));
}

void SystemSettingsView::moveStability(double sliderValue)
{
    store(&AppSettings::setVoiceStability, snapped(sliderValue, 0.0, 1.0, voiceStep));
}

void SystemSettingsView::moveSimilarity(double sliderValue)
{
    store(&AppSettings::setVoiceSimilarityBoost, snapped(sliderValue, 0.0, 1.0, voiceStep));
}

void SystemSettingsView::moveStyle(double sliderValue)
{
    store(&AppSettings::setVoiceStyle, snapped(sliderValue, 0.0, 1.0, voiceStep));
}

void SystemSettingsView::store(void (AppSettings::*setter)(double), double value)
{
    if (m_settings)
        (m_settings->*setter)(value);
}

void SystemSettingsView::chooseVoice(const QString& voiceId)
{
    if (m_settings)
        m_settings->setPreferredVoiceId(voiceId);
}

void SystemSettingsView::resetVoiceDefaults()
{
    if (!m_settings)
        return;
    // These values skip snapped because they already lie on slider stops: 0.5 is step 10, 0.75
    // step 15, and speed 1.0 step 6 from 0.7. Theme, chosen voice and speed boost multiplier are
    // left alone.
    m_settings->setVoiceStability(0.5);
    m_settings->setVoiceSimilarityBoost(0.75);
    m_settings->setVoiceStyle(0.0);
    m_settings->setVoiceSpeakerBoost(true);
    m_settings->setVoiceSpeed(1.0);
}

void SystemSettingsView::togglePreview(const QString& voiceId)
{
    if (!m_tts || !m_settings)
        return;
    // Both tests are needed: with voice A playing, a call for A stops it, while a call for B falls
    // through and starts B.
    if (m_tts->isPreviewPlaying() && m_tts->previewingVoiceId() == voiceId) {
        m_tts->stopPreview();
        return;
    }
    m_tts->previewVoice(voiceId, previewText, VoiceSettings::fromSettings(*m_settings));
}

void SystemSettingsView::stopPreview()
{
    if (m_tts)
        m_tts->stopPreview();
}
