#include "reader/ReaderParagraphModel.h"

namespace {

// Text laid out at word boundaries searches each over-long word again for every line it fills,
// which freezes the window on a token of a few hundred kilobytes; such paragraphs wrap anywhere.
bool hasLongToken(const QString& paragraph)
{
    constexpr qsizetype longest = 500;
    qsizetype run = 0;
    for (QChar c : paragraph) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > longest)
            return true;
    }
    return false;
}

} // namespace

void ReaderParagraphModel::setContent(const QString& content)
{
    beginResetModel();
    m_paragraphs = ReaderParagraphs::paragraphs(content);
    endResetModel();
}

int ReaderParagraphModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_paragraphs.size());
}

QVariant ReaderParagraphModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString& paragraph = m_paragraphs.at(index.row());
    switch (role) {
    case UnbrokenRole:
        return hasLongToken(paragraph);
    case Qt::DisplayRole:
    case TextRole:
        return ReaderParagraphs::displayText(paragraph);
    case KindRole:
        switch (ReaderParagraphs::kindOf(paragraph)) {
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
