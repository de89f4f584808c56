#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/Note.h"
#include "models/WireCoding.h"

// The summary of every note, written beside the notes folder after each change of the list.
// Nothing in the program reads it back; the note files are the only source for loading.
struct NotesIndex : WireRecord<NotesIndex> {
    // How many characters of a note's text its entry previews.
    static constexpr qsizetype previewLength = 200;

    struct NoteEntry : WireRecord<NoteEntry> {
        QString id;
        std::optional<QString> title;
        std::optional<QString> contentId;
        std::optional<QString> contentTitle;
        QDateTime createdAt;
        QDateTime updatedAt;
        QString preview;
        QStringList tags;

        // The entry of `note`: its first previewLength characters as preview, untrimmed.
        static NoteEntry of(const Note& note);

        template <typename Coder, typename Self>
        static void coding(Coder& coder, Self& record)
        {
            coder("id", record.id);
            coder("title", record.title);
            coder("contentId", record.contentId);
            coder("contentTitle", record.contentTitle);
            coder("createdAt", record.createdAt);
            coder("updatedAt", record.updatedAt);
            coder("preview", record.preview);
            coder("tags", record.tags);
        }
    };

    QString version = QStringLiteral("1.0");
    QDateTime updatedAt;
    qint64 totalNotes = 0;
    QList<NoteEntry> notes;

    // The index of `notes`, in their order, written at `now`.
    static NotesIndex of(const QList<Note>& notes, const QDateTime& now);

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("version", record.version);
        coder("updatedAt", record.updatedAt);
        coder("totalNotes", record.totalNotes);
        coder("notes", record.notes);
    }
};
