#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/ContentItem.h"
#include "models/Digest.h"
#include "models/VoiceSettings.h"

class AppSettings;
class AutoTaggingService;
class InstantTTSService;

// Spoken digests of library items. A digest's script is written here, turned into one audio by a
// single speech request, kept as a JSON file in "digests" under the data folder and played through
// read-aloud. The stored digests are read once, at creation. Everything runs on the main thread,
// the file work included; only the speech request is awaited.
class DigestService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(double generationProgress READ generationProgress NOTIFY generationProgressChanged)
    Q_PROPERTY(QString saveError READ saveErrorOrEmpty NOTIFY saveErrorChanged)

public:
    // One instant speech request: the address of the generated audio, or a thrown APIError.
    using SpeechRequest = std::function<QCoro::Task<QUrl>(QString text, std::optional<QString> voiceId,
                                                          std::optional<VoiceSettings> voiceSettings)>;

    static DigestService& shared();

    // Creates the digests folder under `dataDirectory` and loads the digests stored there.
    DigestService(const QString& dataDirectory, SpeechRequest speech, const AppSettings& settings,
                  const AutoTaggingService& tagger, InstantTTSService& readAloud, QObject* parent = nullptr);

    const QList<Digest>& digests() const { return m_digests; }
    bool isGenerating() const { return m_generationsInFlight > 0; }
    double generationProgress() const { return m_generationProgress; }
    const std::optional<Digest>& currentDigest() const { return m_currentDigest; }
    // Why the latest digest could not be written, until a later one is.
    const std::optional<QString>& saveError() const { return m_saveError; }
    QString saveErrorOrEmpty() const { return m_saveError.value_or(QString()); }

    // The pipeline: script, one speech request, the stored and listed digest. Throws DigestError
    // for no items and passes the speech request's error on unchanged.
    QCoro::Task<Digest> generateDigest(QString name, QList<ContentItem> items, DigestStyle style);
    // A briefing of the items made today (local calendar day) or within the last 24 hours.
    QCoro::Task<Digest> generateDailyDigest(QList<ContentItem> items);
    // A summary of the first ten items carrying `tag` (compared without case).
    QCoro::Task<Digest> generateTagDigest(QString tag, QList<ContentItem> items);
    // One speech request for the whole script, with the voice of the settings.
    QCoro::Task<QUrl> generateAudio(QString script);

    // Plays the digest's audio through read-aloud; nothing happens without a usable address.
    void playDigest(const Digest& digest);
    // Removes the digest's file and its entries in the list.
    void deleteDigest(const Digest& digest);
    void loadDigests();
    // Writes the digest's file; on success its path is filled in and any save error is cleared,
    // otherwise the save error says why.
    bool saveDigest(Digest& digest);
    void ensureDirectory();
    QString digestsDirectory() const;

    static QString briefingScript(const QList<ContentItem>& items);
    static QString summaryScript(const QList<ContentItem>& items);
    static QString fullReadScript(const QList<ContentItem>& items);
    // The text up to its `count`-th sentence end ("." "!" "?"), trimmed; all of it when shorter.
    static QString firstSentences(const QString& text, qsizetype count);
    // Listening time in seconds at 150 words a minute; words are split by spaces only.
    static qint64 durationEstimate(const QString& script);
    // The items of the daily rule, in their order.
    static QList<ContentItem> itemsOfDay(const QList<ContentItem>& items, const QDateTime& now);
    // At most five tags of the items, most frequent first.
    QStringList topTags(const QList<ContentItem>& items) const;
    // The digests the readable files of `folder` hold, newest first; nothing, with `error` set,
    // when the folder cannot be listed.
    static std::optional<QList<Digest>> readDigests(const QString& folder, QString* error);

signals:
    void digestsChanged();
    void isGeneratingChanged();
    void generationProgressChanged();
    void currentDigestChanged();
    void saveErrorChanged();
    // Each write of a digest file into the data folder, for the user to hear of a full or
    // read-only disk.
    void saveFailed(const QString& folder, const QString& error);
    void saved(const QString& folder);

private:
    Digest assemble(const QString& name, const QList<ContentItem>& items, DigestStyle style, const QString& script,
                    const QUrl& audio) const;
    // Both are announced on every assignment, so an observer sees each step.
    void beginGeneration(quint64 generation);
    void endGeneration(quint64 generation, bool succeeded);
    void setProgress(quint64 generation, double value);
    void setSaveError(const std::optional<QString>& error);

    QString m_dataDirectory;
    SpeechRequest m_speech;
    const AppSettings& m_settings;
    const AutoTaggingService& m_tagger;
    InstantTTSService& m_readAloud;

    QList<Digest> m_digests;
    double m_generationProgress = 0;
    // Generations may overlap: the service is generating while any runs, and only the newest
    // one reports its progress.
    int m_generationsInFlight = 0;
    quint64 m_newestGeneration = 0;
    std::optional<Digest> m_currentDigest;
    std::optional<QString> m_saveError;
};
