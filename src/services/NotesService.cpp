/*
 * Keeps a list of notes in memory, backed by one JSON file per note and an index file derived from
 * the list. The constructor starts a load that reads the folder in the background and hands its
 * result to publishLoad by a queued call on the application's thread, where it is merged with
 * whatever changed in the meantime. Saving a note and inserting it are separate steps: saveNote
 * writes the file without touching the list, insertNote changes the list and index without writing
 * the note's file.
 */
#include "services/NotesService.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "foundation/Files.h"
#include "foundation/JsonFile.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "models/NotesIndex.h"

namespace {

const QString tag = QStringLiteral("NotesService");
const QString jsonExtension = QStringLiteral(".json");

// A file that cannot be opened or decoded gives nullopt, so readNotes passes over it and one bad
// file does not fail the load.
std::optional<Note> readNote(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const Decoded<Note> note = WireCoding::decodeBody<Note>(file.readAll());
    if (!note)
        return std::nullopt;
    return *note;
}

QString unsafeIdError(const QString& id)
{
    return QStringLiteral("the id \"%1\" cannot name a file").arg(id);
}

// The future is dropped because the load delivers its result through the queued call in loadNotes.
void runConcurrently(std::function<void()> step)
{
    (void)QtConcurrent::run(std::move(step));
}

} // namespace

NotesService::NotesService(const QString& dataDirectory, BackgroundRunner runBackground, QObject* parent)
    : QObject(parent)
    , m_dataDirectory(dataDirectory)
    , m_runBackground(runBackground ? std::move(runBackground) : BackgroundRunner(runConcurrently))
{
    ensureDirectories();
    loadNotes();
}

QString NotesService::notesDirectory() const
{
    return m_dataDirectory + QStringLiteral("/notes");
}

QString NotesService::indexPath() const
{
    return m_dataDirectory + QStringLiteral("/notes_index.json");
}

void NotesService::ensureDirectories()
{
    QString error;
    if (!Files::makeFolder(m_dataDirectory, &error) || !Files::makeFolder(notesDirectory(), &error)) {
        Log::line(tag, QStringLiteral("Failed to create directories: ") + error);
        return;
    }
    Log::line(tag, QStringLiteral("Data directory: ") + m_dataDirectory);
}

void NotesService::loadNotes()
{
    setLoading(true);
    // Must be empty before the background step starts: from here on it collects the ids that the
    // load's result may not overwrite.
    m_changedDuringLoad.clear();
    // The step captures the folder by value and the service as a QPointer, which it leaves
    // untouched until the queued call, since the service may be destroyed while the files are
    // read.
    m_runBackground([service = QPointer(this), folder = notesDirectory()] {
        QString error;
        std::optional<QList<Note>> loaded = readNotes(folder, &error);
        // Once the application is gone (a load still running at exit), nobody waits for the list.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [service, loaded = std::move(loaded), error] {
                    if (service)
                        service->publishLoad(loaded, error);
                },
                Qt::QueuedConnection);
    });
}

std::optional<QList<Note>> NotesService::readNotes(const QString& notesDirectory, QString* error)
{
    const std::optional<QStringList> names = Files::listFiles(notesDirectory, error);
    if (!names)
        return std::nullopt;
    QList<Note> notes;
    for (const QString& name : *names) {
        if (!Files::hasJsonExtension(name))
            continue;
        std::optional<Note> note = readNote(notesDirectory + u'/' + name);
        if (!note)
            continue;
        // Remembers the real file name, which can differ from the id, so that filePath later finds
        // this very file.
        note->loadedFrom = name;
        notes.append(std::move(*note));
    }
    // Newest first; notes with equal times keep the order of the listing.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.updatedAt > b.updatedAt; });
    return notes;
}

void NotesService::publishLoad(const std::optional<QList<Note>>& loaded, const QString& error)
{
    // A failed load counts as an empty one: notes inserted meanwhile stay and the loading state
    // still ends.
    if (!loaded)
        Log::line(tag, QStringLiteral("Failed to load notes: ") + error);
    // Notes inserted while the load ran stay in front; a note inserted or deleted meanwhile is
    // not taken from the load, whose copy of it is older.
    QList<Note> merged = m_notes;
    // With A inserted and B deleted during the load, a result of A, B, C adds only C, giving A, C.
    for (const Note& note : loaded.value_or(QList<Note>()))
        if (!m_changedDuringLoad.contains(note.id))
            merged.append(note);
    m_changedDuringLoad.clear();
    m_notes = std::move(merged);
    emit notesChanged();
    // Comes after the new list is in place, so whoever reacts to the end of loading sees the
    // merged notes.
    setLoading(false);
    updateIndex();
}

void NotesService::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

std::optional<QString> NotesService::filePath(const Note& note) const
{
    // A name built from the id would miss a file that was loaded under another name.
    if (note.loadedFrom)
        return notesDirectory() + u'/' + *note.loadedFrom;
    if (!Files::isSafeFileName(note.id))
        return std::nullopt;
    return notesDirectory() + u'/' + note.id + jsonExtension;
}

bool NotesService::saveNote(const Note& note)
{
    // A note is saved under its id, even when it was loaded from a file of another name.
    if (!Files::isSafeFileName(note.id)) {
        Log::line(tag, QStringLiteral("Failed to save note: ") + unsafeIdError(note.id));
        return false;
    }
    QString error;
    if (!write(notesDirectory() + u'/' + note.id + jsonExtension, note.toJson(), &error)) {
        Log::line(tag, QStringLiteral("Failed to save note: ") + error);
        return false;
    }
    Log::line(tag, QStringLiteral("Saved note: ") + note.id);
    return true;
}

void NotesService::insertNote(const Note& note)
{
    // Marks the id because the load may also find this note's file, which would put it in the list
    // twice.
    if (m_isLoading)
        m_changedDuringLoad.insert(note.id);
    m_notes.prepend(note);
    emit notesChanged();
    updateIndex();
}

void NotesService::deleteNote(const Note& note)
{
    // A failed removal is only logged, so a note that was never written to disk can still leave
    // the list.
    if (const std::optional<QString> error = removeFile(note))
        Log::line(tag, QStringLiteral("Failed to delete note: ") + *error);
    if (m_isLoading)
        m_changedDuringLoad.insert(note.id);
    // The id is copied because the caller's note may no longer exist when this step runs.
    Scheduler::shared().later(this, [this, id = note.id] {
        m_notes.removeIf([&](const Note& candidate) { return candidate.id == id; });
        emit notesChanged();
        updateIndex();
    });
}

// Returns the error text, so nullopt means the file was removed.
std::optional<QString> NotesService::removeFile(const Note& note) const
{
    const std::optional<QString> path = filePath(note);
    if (!path)
        return unsafeIdError(note.id);
    QFile file(*path);
    if (!file.remove())
        return file.errorString() + QStringLiteral(": ") + *path;
    return std::nullopt;
}

QList<Note> NotesService::notesForContent(const QString& contentId) const
{
    QList<Note> matching;
    for (const Note& note : m_notes)
        if (note.contentId == contentId)
            matching.append(note);
    return matching;
}

// Rebuilds the whole index from the current list, so it must run after each change to m_notes.
void NotesService::updateIndex()
{
    const NotesIndex index = NotesIndex::of(m_notes, Scheduler::shared().now());
    QString error;
    if (!write(indexPath(), index.toJson(), &error))
        Log::line(tag, QStringLiteral("Failed to update index: ") + error);
}

// Notes and the index both go through here, so a saved or saveFailed signal can concern either.
// The error pointer must not be null, as it is read on failure.
bool NotesService::write(const QString& path, const QJsonObject& object, QString* error)
{
    if (!JsonFile::write(path, object, error)) {
        emit saveFailed(m_dataDirectory, *error);
        return false;
    }
    emit saved(m_dataDirectory);
    return true;
}
