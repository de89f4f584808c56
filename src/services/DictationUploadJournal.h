#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <utility>

class UserDefaults;

// The kept recordings of the dictations whose entry of the history is not stored yet (their
// transcript is on its way, or their failure is about to be recorded), by client id, in the
// settings file under "dictation_upload_recordings_v1_<userId>". A recording is noted before
// its copy is made and forgotten once its entry is stored, so whenever the program ends, a copy
// is either held by an entry or noted here. What the program's end cut short is still noted
// there at the next start, when this run's uploads are told apart from it.
class DictationUploadJournal {
public:
    static inline const QString keyBase = QStringLiteral("dictation_upload_recordings_v1");

    explicit DictationUploadJournal(UserDefaults& defaults) : m_defaults(defaults) {}

    // The recording `fileName` in `userId`'s folder goes with the upload of `clientId`. Only a
    // signed-in user's uploads are noted.
    void note(const QUuid& clientId, const QString& fileName, const std::optional<QString>& userId);
    // The entry of `clientId` is stored, or none will hold its recording.
    void forget(const QUuid& clientId, const std::optional<QString>& userId);
    // An upload of this run, by its client id as upper-case text, whose transcript is on its way.
    bool isUploading(const QString& clientId) const { return m_uploading.contains(clientId); }
    // The file names noted for `userId`, of this run's uploads and of unfinished earlier ones.
    QSet<QString> fileNames(const std::optional<QString>& userId) const;
    // Takes out the uploads of `userId` that an earlier run left unfinished: client id and file name.
    QList<std::pair<QString, QString>> takeInterrupted(const std::optional<QString>& userId);

private:
    QJsonObject recordings(const std::optional<QString>& userId) const;
    void setRecordings(const std::optional<QString>& userId, const QJsonObject& recordings);

    UserDefaults& m_defaults;
    QSet<QString> m_uploading;
};
