#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "foundation/Scheduler.h"
#include "models/Digest.h"
#include "views/digests/CreateDigestSheet.h"
#include "views/digests/DigestRow.h"

class ContentStore;
class DigestService;
class InstantTTSService;

// The Digests page: the stored digests as rows, which of them plays, the generation's progress,
// the Create menu's items and the page's own state (the create sheet's flag, the last failed
// creation). The lists, the generation and playback belong to the services; the page only reads
// them and calls them.
class DigestView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DigestViewModel)
    Q_PROPERTY(bool showCreateSheet READ showCreateSheet WRITE setShowCreateSheet NOTIFY showCreateSheetChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageOrEmpty NOTIFY errorMessageChanged)
    Q_PROPERTY(QStringList availableTags READ availableTags NOTIFY availableTagsChanged)
    Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY availableTagsChanged)
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY contentStateChanged)
    Q_PROPERTY(double generationProgress READ generationProgress NOTIFY generationProgressChanged)
    Q_PROPERTY(QString percentageText READ percentageText NOTIFY generationProgressChanged)
    Q_PROPERTY(QList<QObject*> rows READ rowObjects NOTIFY rowsChanged)
    // While the page is the one shown, the rows' ages are kept current.
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool isCreateEnabled READ isCreateEnabled CONSTANT)
    Q_PROPERTY(QString bannerNotice READ bannerNotice CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)

public:
    enum class ContentState { Generating, Empty, List };
    Q_ENUM(ContentState)

    static constexpr qsizetype maxTopicItems = 5;
    static constexpr qint64 ageIntervalMs = 1000;

    // Over the shared services and clock.
    explicit DigestView(QObject* parent = nullptr);
    DigestView(DigestService& digests, InstantTTSService& tts, ContentStore& store, Scheduler& scheduler,
               QObject* parent = nullptr);
    ~DigestView() override;

    bool showCreateSheet() const { return m_showCreateSheet; }
    void setShowCreateSheet(bool show);
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString errorMessageOrEmpty() const { return m_errorMessage.value_or(QString()); }
    // The five most used tags of the library.
    QStringList availableTags() const;
    // The Create menu, in order: each entry's "kind" ("daily", "separator", "topic", "custom"),
    // its "text", "icon" and, for a topic, its "tag".
    QVariantList menuItems() const;
    ContentState contentState() const;
    double generationProgress() const;
    QString percentageText() const { return percentageText(generationProgress()); }
    // The progress in whole percent, the fraction cut off: "20%".
    static QString percentageText(double progress);
    const QList<DigestRow*>& rows() const { return m_rows; }
    QList<QObject*> rowObjects() const;
    bool isActive() const { return m_ageTimer != 0; }
    void setActive(bool active);
    // The page's create controls are shown but never enabled while the feature is being built.
    static bool isCreateEnabled() { return false; }
    static QString bannerNotice();
    static QString supportEmail();

    // Whether the digest plays, or holds paused, its own audio through read-aloud right now.
    bool isPlaying(const Digest& digest) const;
    // Pauses or resumes the digest that plays; any other starts from its beginning.
    void togglePlayback(const Digest& digest);
    void deleteDigest(const Digest& digest);
    QCoro::Task<> createDailyBriefing();
    QCoro::Task<> createTopicDigest(QString tag);
    // Runs the Create menu's entry at `index` of menuItems.
    Q_INVOKABLE void chooseMenuItem(int index);
    Q_INVOKABLE void startDailyBriefing() { createDailyBriefing(); }
    // A fresh sheet over the library as it is now; QML owns it.
    Q_INVOKABLE CreateDigestSheet* makeCreateSheet();
    // Brings every row's age to the clock's time.
    void refreshAges();

signals:
    void showCreateSheetChanged();
    void errorMessageChanged();
    void availableTagsChanged();
    void contentStateChanged();
    void generationProgressChanged();
    void rowsChanged();
    void isActiveChanged();

private:
    QCoro::Task<> create(std::function<QCoro::Task<Digest>()> generation);
    void setErrorMessage(const std::optional<QString>& message);
    void rebuildRows();
    void refreshPlaying();

    DigestService& m_digests;
    InstantTTSService& m_tts;
    ContentStore& m_store;
    Scheduler& m_scheduler;
    bool m_showCreateSheet = false;
    std::optional<QString> m_errorMessage;
    QList<DigestRow*> m_rows;
    Scheduler::TimerId m_ageTimer = 0;
};
