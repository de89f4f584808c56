/*
 * Serves notes to a view by role and keeps beside each note a preview made once per refill.
 * setNotes replaces both lists inside one model reset, and data reads them with the same row
 * number, so the two must keep the same length and order.
 */
#include "reader/ReaderNotesModel.h"

#include <QLocale>

#include "foundation/Text.h"

void ReaderNotesModel::setNotes(QList<Note> notes)
{
    beginResetModel();
    m_notes = std::move(notes);
    m_previews.clear();
    for (const Note& note : std::as_const(m_notes))
        m_previews.append(Text::preview(note.content));
    endResetModel();
}

int ReaderNotesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_notes.size());
}

QVariant ReaderNotesModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Note& note = m_notes.at(index.row());
    switch (role) {
    case NoteIdRole:
        return note.id;
    case NoteTextRole:
        return note.content;
    case NotePreviewRole:
        return m_previews.at(index.row());
    case IsNoteCutRole:
        // A note counts as cut when its preview differs in length from its content; no flag is
        // stored for it, so the answer depends on how Text::preview shortens.
        return m_previews.at(index.row()).size() != note.content.size();
    case CreatedTextRole:
        return dateText(note.createdAt);
    default:
        return {};
    }
}

QHash<int, QByteArray> ReaderNotesModel::roleNames() const
{
    return {{NoteIdRole, "noteId"},
            {NoteTextRole, "noteText"},
            {NotePreviewRole, "notePreview"},
            {IsNoteCutRole, "isNoteCut"},
            {CreatedTextRole, "createdText"}};
}

QString ReaderNotesModel::dateText(const QDateTime& when)
{
    // The locale's long format names the weekday too; the card wants the date alone.
    return QLocale().toString(when.toLocalTime().date(), QStringLiteral("MMMM d, yyyy"));
}
