#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include "models/Note.h"

QT_FORWARD_DECLARE_CLASS(QJsonObject)

// The user's reading notes, kept only on this machine: one JSON file per note in "notes" under
// the data folder, and "notes_index.json" beside that folder summarising them in list order.
// At start it loads every note in the background and publishes them newest first; afterwards the
// list follows the inserts and deletes of its caller, the focus reader. A note file that cannot
// be read is skipped at load and never moved, rewritten or deleted.
//
// Everything but the load's file reading runs on the main thread.
class NotesService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    // Runs a step of work away from the main thread (QtConcurrent::run by default); tests hold
    // the load with a runner of their own.
    using BackgroundRunner = std::function<void(std::function<void()> step)>;

    static NotesService& shared();

    // Creates the folders under `dataDirectory` and starts the load.
    explicit NotesService(const QString& dataDirectory, BackgroundRunner runBackground = {},
                          QObject* parent = nullptr);

    QList<Note> notes() const { return m_notes; }
    bool isLoading() const { return m_isLoading; }

    QString dataDirectory() const { return m_dataDirectory; }
    QString notesDirectory() const;
    QString indexPath() const;

    void ensureDirectories();
    // Reads every note file in the background; the result is published on the main thread.
    void loadNotes();
    // Writes the note's file (atomically, replacing an earlier one); the list and the index are
    // left alone. False when nothing was written, so the caller can keep its draft.
    bool saveNote(const Note& note);
    // Puts the note at the front of the list (no duplicate check) and rewrites the index.
    void insertNote(const Note& note);
    // Removes the note's file now, and on a later turn every note with its id from the list.
    void deleteNote(const Note& note);
    // The notes of one library item, in list order.
    QList<Note> notesForContent(const QString& contentId) const;
    // Rewrites the index from the list.
    void updateIndex();

    // The load's background step: the notes of the files in `notesDirectory` that decode, newest
    // `updatedAt` first (equal times in the order of the file names). Nothing when the folder
    // cannot be listed, with `error` set.
    static std::optional<QList<Note>> readNotes(const QString& notesDirectory, QString* error);

signals:
    void notesChanged();
    void isLoadingChanged();
    // Each write of a note or of the index into the data folder, for the user to hear of a full
    // or read-only disk.
    void saveFailed(const QString& folder, const QString& error);
    void saved(const QString& folder);

private:
    void publishLoad(const std::optional<QList<Note>>& loaded, const QString& error);
    void setLoading(bool loading);
    // Where the note's file lies: the file it was loaded from, else its id + ".json" when the id
    // is a safe file name; nothing otherwise.
    std::optional<QString> filePath(const Note& note) const;
    // Removes the note's file; why it could not, if it could not.
    std::optional<QString> removeFile(const Note& note) const;
    // Writes one of the service's files and announces the outcome.
    bool write(const QString& path, const QJsonObject& object, QString* error);

    QString m_dataDirectory;
    BackgroundRunner m_runBackground;
    QList<Note> m_notes;
    bool m_isLoading = false;
    // Ids inserted or deleted while a load runs: the load's copies of them are stale.
    QSet<QString> m_changedDuringLoad;
};
