/*
 * Keeps, for each user, a JSON object of client id to file name in the settings, beside an
 * in-memory set of the ids noted in this run. The settings outlive the program and the set does
 * not, so an id that is stored but absent from the set was left by an earlier run. Each change to
 * the object reads it whole, alters it and writes it back.
 */
#include "services/DictationUploadJournal.h"

#include <QJsonDocument>

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

void DictationUploadJournal::note(const QUuid& clientId, const QString& fileName, const std::optional<QString>& userId)
{
    if (!userId)
        return;
    m_uploading.insert(Text::uuidText(clientId));
    QJsonObject noted = recordings(userId);
    noted.insert(Text::uuidText(clientId), fileName);
    setRecordings(userId, noted);
}

void DictationUploadJournal::forget(const QUuid& clientId, const std::optional<QString>& userId)
{
    // The id leaves the set with or without a user; the settings are rewritten only when the
    // object held it.
    m_uploading.remove(Text::uuidText(clientId));
    QJsonObject noted = recordings(userId);
    if (noted.contains(Text::uuidText(clientId))) {
        noted.remove(Text::uuidText(clientId));
        setRecordings(userId, noted);
    }
}

QSet<QString> DictationUploadJournal::fileNames(const std::optional<QString>& userId) const
{
    QSet<QString> names;
    for (const QJsonValue name : recordings(userId))
        names.insert(name.toString());
    return names;
}

QList<std::pair<QString, QString>> DictationUploadJournal::takeInterrupted(const std::optional<QString>& userId)
{
    QJsonObject noted = recordings(userId);
    QList<std::pair<QString, QString>> interrupted;
    // keys() returns a list of its own, so take() can shrink the object during the loop.
    for (const QString& clientId : noted.keys()) {
        if (!m_uploading.contains(clientId))
            interrupted.append({clientId, noted.take(clientId).toString()});
    }
    if (!interrupted.isEmpty())
        setRecordings(userId, noted);
    return interrupted;
}

QJsonObject DictationUploadJournal::recordings(const std::optional<QString>& userId) const
{
    if (!userId)
        return {};
    // A missing key, or data that does not parse to a JSON object, reads as nothing noted.
    return QJsonDocument::fromJson(m_defaults.data(keyBase + QLatin1Char('_') + *userId).value_or("{}")).object();
}

void DictationUploadJournal::setRecordings(const std::optional<QString>& userId, const QJsonObject& noted)
{
    if (!userId)
        return;
    const QString key = keyBase + QLatin1Char('_') + *userId;
    if (noted.isEmpty())
        m_defaults.remove(key);
    else
        m_defaults.setData(key, QJsonDocument(noted).toJson(QJsonDocument::Compact));
}
