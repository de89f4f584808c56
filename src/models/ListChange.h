#pragma once

#include <QMetaType>
#include <QtGlobal>

// What one change did to a published list, so that a list model can apply it as a diff. Sent
// after the list holds its new state. A removal is told as runs of rows, the last run first, so
// that taking them out of the old list in the order told gives the new list.
struct ListChange {
    enum class Kind { Replaced, Appended, InsertedAtFront, Removed };

    Kind kind = Kind::Replaced;
    // Rows of the new list (Appended, InsertedAtFront) or of the old one (Removed); unused for Replaced.
    qsizetype first = 0;
    qsizetype count = 0;

    bool operator==(const ListChange&) const = default;
};

Q_DECLARE_METATYPE(ListChange)
