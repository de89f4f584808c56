/*
 * Keeps a caret over pieces that are not stored: their number and text are worked out from the
 * controller and the row model on each call, with a title shifting the rows by one. A key becomes
 * a target piece in press(), and moveTo() stores it and emits caretMoved, then landed if there are
 * words to say. setCaret() and a restart change the caret without a signal.
 */
#include "reader/ReaderArticle.h"

#include "reader/FocusReaderController.h"
#include "reader/ReaderParagraphModel.h"

ReaderArticle::ReaderArticle(FocusReaderController& controller, ReaderParagraphModel& rows, QObject* parent)
    : QObject(parent), m_controller(controller), m_rows(rows)
{
    // A new text is read from its start.
    const auto restart = [this] {
        m_caret = 0;
        m_jumped = false;
    };
    connect(&rows, &QAbstractItemModel::modelReset, this, restart);
    connect(&controller, &FocusReaderController::titleChanged, this, restart);
}

bool ReaderArticle::hasTitle() const
{
    return !m_controller.titleOrEmpty().isEmpty();
}

qsizetype ReaderArticle::pieceCount() const
{
    return (hasTitle() ? 1 : 0) + m_rows.rowCount();
}

ReaderArticle::Piece ReaderArticle::piece(qsizetype index) const
{
    if (index < 0 || index >= pieceCount())
        return {};
    if (hasTitle() && index == 0)
        return {m_controller.titleOrEmpty(), true};
    // With a title, piece 3 is row 2; without one it is row 3.
    const QModelIndex row = m_rows.index(rowOf(index));
    return {row.data(ReaderParagraphModel::TextRole).toString(),
            row.data(ReaderParagraphModel::KindRole).toString() == QLatin1String("heading")};
}

void ReaderArticle::setCaret(qsizetype piece)
{
    // The inner max keeps the upper bound at 0 for an empty article, since std::clamp needs low <=
    // high.
    m_caret = std::clamp<qsizetype>(piece, 0, std::max<qsizetype>(0, pieceCount() - 1));
    m_jumped = false;
}

bool ReaderArticle::press(int key, int modifiers)
{
    // Arrows on the keypad carry this extra modifier and would otherwise match none of the cases
    // below.
    const auto mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    const qsizetype last = pieceCount() - 1;
    if (last < 0)
        return false;
    if (mods == Qt::NoModifier && (key == Qt::Key_Down || key == Qt::Key_Up)) {
        moveTo(std::clamp<qsizetype>(m_caret + (key == Qt::Key_Down ? 1 : -1), 0, last), false);
        return true;
    }
    if ((mods == Qt::NoModifier || mods == Qt::ControlModifier) && (key == Qt::Key_Home || key == Qt::Key_End)) {
        moveTo(key == Qt::Key_Home ? 0 : last, true);
        return true;
    }
    if (key == Qt::Key_H && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        const qsizetype heading = headingFrom(mods == Qt::NoModifier ? 1 : -1);
        if (heading >= 0) {
            moveTo(heading, true);
            emit headingReached(rowOf(heading));
        }
        return true;
    }
    return false;
}

qsizetype ReaderArticle::headingFrom(int step) const
{
    // Starts beside the caret, so a heading it already stands on is not found again.
    for (qsizetype at = m_caret + step; at >= 0 && at < pieceCount(); at += step) {
        if (piece(at).heading)
            return at;
    }
    return -1;
}

QString ReaderArticle::landing(qsizetype piece, bool jumped, bool moved) const
{
    const Piece at = this->piece(piece);
    if (at.heading)
        return tr("%1 heading").arg(at.text);
    return jumped || !moved ? at.text : QString();
}

void ReaderArticle::moveTo(qsizetype piece, bool jumped)
{
    // Both values count: End on a last piece reached by a step still turns jumped to true and has
    // the piece said; a second End does nothing.
    if (piece == m_caret && jumped == m_jumped)
        return;
    const bool moved = piece != m_caret;
    // Stored before the signal, because ReaderArticleAccessible reads the caret back while
    // handling it.
    m_caret = piece;
    m_jumped = jumped;
    emit caretMoved(jumped);
    if (const QString words = landing(piece, jumped, moved); !words.isEmpty())
        emit landed(words);
}
