#include "reader/ReaderParagraphModel.h"

#include <QTextBoundaryFinder>
#include <limits>

namespace {

// Text laid out at word boundaries searches each over-long word again for every line it fills,
// which freezes the window on a token of a few hundred kilobytes; such rows wrap anywhere.
bool hasLongToken(QStringView text)
{
    constexpr qsizetype longest = 500;
    qsizetype run = 0;
    for (QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > longest)
            return true;
    }
    return false;
}

// A text item slows down far more than in proportion beyond a few hundred kilobytes: longer
// text goes into pieces of at most this many UTF-16 units, cut after a space where there is one
// and never inside a character.
constexpr qsizetype pieceLength = 50'000;

QStringList pieces(const QString& text)
{
    if (text.size() <= pieceLength)
        return {text};
    QStringList result;
    qsizetype start = 0;
    while (text.size() - start > pieceLength) {
        qsizetype end = text.lastIndexOf(u' ', start + pieceLength);
        if (end <= start) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).mid(start, pieceLength + 8).toString());
            finder.setPosition(pieceLength);
            end = start + (finder.isAtBoundary() ? pieceLength : finder.toPreviousBoundary());
        } else {
            ++end;
        }
        result.append(text.mid(start, end - start));
        start = end;
    }
    result.append(text.mid(start));
    return result;
}

} // namespace

QList<ReaderParagraphModel::Row> ReaderParagraphModel::rowsOf(const QStringList& paragraphs)
{
    QList<Row> rows;
    for (const QString& paragraph : paragraphs) {
        const ReaderParagraphs::Kind kind = ReaderParagraphs::kindOf(paragraph);
        const QStringList shown = pieces(ReaderParagraphs::displayText(paragraph));
        for (qsizetype i = 0; i < shown.size(); ++i) {
            // Only the first piece carries the bullet or the heading's space above.
            const ReaderParagraphs::Kind pieceKind = i == 0 ? kind : ReaderParagraphs::Kind::Body;
            rows.append({shown.at(i), pieceKind, hasLongToken(shown.at(i))});
        }
    }
    return rows;
}

void ReaderParagraphModel::setContent(const QString& content)
{
    setContentStart(content, std::numeric_limits<qsizetype>::max());
}

void ReaderParagraphModel::setContentStart(const QString& content, qsizetype characters)
{
    beginResetModel();
    m_rest.emplace(content);
    m_rows = rowsOf(m_rest->next(characters));
    if (m_rest->atEnd())
        m_rest.reset();
    endResetModel();
}

bool ReaderParagraphModel::readRest(qsizetype characters)
{
    if (!m_rest)
        return false;
    const QList<Row> rows = rowsOf(m_rest->next(characters));
    if (m_rest->atEnd())
        m_rest.reset();
    if (!rows.isEmpty()) {
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
        m_rows.append(rows);
        endInsertRows();
    }
    return m_rest.has_value();
}

int ReaderParagraphModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ReaderParagraphModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case UnbrokenRole:
        return row.unbroken;
    case Qt::DisplayRole:
    case TextRole:
        return row.text;
    case KindRole:
        switch (row.kind) {
        case ReaderParagraphs::Kind::Heading:
            return QStringLiteral("heading");
        case ReaderParagraphs::Kind::ListItem:
            return QStringLiteral("listItem");
        case ReaderParagraphs::Kind::Body:
            return QStringLiteral("body");
        }
    }
    return {};
}

QHash<int, QByteArray> ReaderParagraphModel::roleNames() const
{
    return {{TextRole, "paragraphText"}, {KindRole, "kind"}, {UnbrokenRole, "unbroken"}};
}
