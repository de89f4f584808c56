#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include "models/AppSettings.h"
#include "models/VoiceOption.h"
#include "services/InstantTTSService.h"

// The System page with its advanced voice panel and voice selector: the rules behind the
// controls. Sliders snap to whole steps counted from their lower bound, labels use printf's
// rounding, and every write happens only when the page's QML calls in on a user action.
class SystemSettingsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SystemSettingsViewModel)
    Q_PROPERTY(AppSettings* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(InstantTTSService* ttsService READ ttsService WRITE setTtsService NOTIFY ttsServiceChanged)
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY valuesChanged)
    Q_PROPERTY(QString speedText READ speedText NOTIFY valuesChanged)
    Q_PROPERTY(QString speedBoostText READ speedBoostText NOTIFY valuesChanged)
    Q_PROPERTY(QString stabilityText READ stabilityText NOTIFY valuesChanged)
    Q_PROPERTY(QString similarityText READ similarityText NOTIFY valuesChanged)
    Q_PROPERTY(QString styleText READ styleText NOTIFY valuesChanged)
    // The catalogue voice of `preferredVoiceId`; an unknown id selects none.
    Q_PROPERTY(bool hasSelectedVoice READ hasSelectedVoice NOTIFY valuesChanged)
    Q_PROPERTY(QString selectedVoiceId READ selectedVoiceId NOTIFY valuesChanged)
    Q_PROPERTY(QString selectedVoiceInitial READ selectedVoiceInitial NOTIFY valuesChanged)
    Q_PROPERTY(QString selectedVoiceName READ selectedVoiceName NOTIFY valuesChanged)
    Q_PROPERTY(QString selectedVoiceDescription READ selectedVoiceDescription NOTIFY valuesChanged)
    Q_PROPERTY(QVariantList voices READ voices CONSTANT)
    // The voice whose preview is on, empty when none.
    Q_PROPERTY(QString previewingVoiceId READ previewingVoiceId NOTIFY previewChanged)

public:
    static constexpr double speedStep = 0.05;
    static constexpr double speedBoostStep = 0.25;
    static constexpr double voiceStep = 0.05;
    static inline const QString previewText =
        QStringLiteral("Hello! This is how I sound when reading articles and content for you.");

    // For the QML page: the shared settings and read-aloud service.
    explicit SystemSettingsView(QObject* parent = nullptr);
    SystemSettingsView(AppSettings& settings, InstantTTSService& tts, QObject* parent = nullptr);

    AppSettings* settings() const { return m_settings; }
    void setSettings(AppSettings* settings);
    InstantTTSService* ttsService() const { return m_tts; }
    void setTtsService(InstantTTSService* service);

    // The decimal value `lower + k * step` nearest to `value` within [lower, upper], so that a
    // slider's floating drift never reaches the settings.
    Q_INVOKABLE static double snapped(double value, double lower, double upper, double step);
    // "%.1fx" and "%.0f%%" of the stored value, rounded as printf rounds.
    static QString rateText(double value);
    static QString percentText(double fraction);

    QString themeMode() const;
    QString speedText() const;
    QString speedBoostText() const;
    QString stabilityText() const;
    QString similarityText() const;
    QString styleText() const;
    bool hasSelectedVoice() const;
    QString selectedVoiceId() const;
    QString selectedVoiceInitial() const;
    QString selectedVoiceName() const;
    QString selectedVoiceDescription() const;
    QVariantList voices() const;
    QString previewingVoiceId() const;

    Q_INVOKABLE void setThemeMode(const QString& mode);
    Q_INVOKABLE void moveSpeed(double sliderValue);
    Q_INVOKABLE void moveSpeedBoost(double sliderValue);
    Q_INVOKABLE void moveStability(double sliderValue);
    Q_INVOKABLE void moveSimilarity(double sliderValue);
    Q_INVOKABLE void moveStyle(double sliderValue);
    Q_INVOKABLE void chooseVoice(const QString& voiceId);
    // Puts the four voice values and the speed back to their defaults, in that order.
    Q_INVOKABLE void resetVoiceDefaults();
    // Stops the preview of `voiceId` when it is the one playing, else previews it with the
    // voice settings as they are now (replacing any other preview).
    Q_INVOKABLE void togglePreview(const QString& voiceId);
    Q_INVOKABLE void stopPreview();

signals:
    void settingsChanged();
    void ttsServiceChanged();
    void valuesChanged();
    void previewChanged();

private:
    std::optional<VoiceOption> selectedVoice() const;
    // One stored value through `format`, empty without settings.
    QString label(double (AppSettings::*getter)() const, QString (*format)(double)) const;
    void store(void (AppSettings::*setter)(double), double value);

    QPointer<AppSettings> m_settings;
    QPointer<InstantTTSService> m_tts;
};
