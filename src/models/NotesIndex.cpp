/*
 * Condenses loaded notes into the summary index, one entry for each note in list order, with the
 * given time and a total.
 */
#include "models/NotesIndex.h"

#include "foundation/Text.h"

NotesIndex::NoteEntry NotesIndex::NoteEntry::of(const Note& note)
{
    NoteEntry entry;
    entry.id = note.id;
    entry.title = note.title;
    entry.contentId = note.contentId;
    entry.contentTitle = note.contentTitle;
    entry.createdAt = note.createdAt;
    entry.updatedAt = note.updatedAt;
    entry.preview = Text::prefix(note.content, previewLength);
    entry.tags = note.tags;
    return entry;
}

NotesIndex NotesIndex::of(const QList<Note>& notes, const QDateTime& now)
{
    NotesIndex index;
    index.updatedAt = now;
    // Counted from the same list the entries come from, so the two agree.
    index.totalNotes = notes.size();
    index.notes.reserve(notes.size());
    for (const Note& note : notes)
        index.notes.append(NoteEntry::of(note));
    return index;
}
