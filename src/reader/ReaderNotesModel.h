#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>

#include "models/Note.h"

// The notes of the text being read, one row per note in the store's order, for a lazy list.
// Its owner refills it whenever the store or the text changes. A card shows the start of a long
// note until it is unfolded: a note may hold a pasted text of megabytes.
class ReaderNotesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each reader view owns its notes")

public:
    enum Role { NoteIdRole = Qt::UserRole + 1, NoteTextRole, NotePreviewRole, IsNoteCutRole, CreatedTextRole };

    using QAbstractListModel::QAbstractListModel;

    void setNotes(QList<Note> notes);
    const QList<Note>& notes() const { return m_notes; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A long date without weekday in the user's language, such as "December 12, 2026".
    static QString dateText(const QDateTime& when);

private:
    QList<Note> m_notes;
    // The start of each note, made once per refill.
    QStringList m_previews;
};
