#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Reads the chat endpoint's streamed reply: cuts the bytes into lines as they arrive and says
// what each line means. A line is decoded only once it is whole, so a character split between
// two network reads arrives intact.
//
// The lines, by the first rule that fits: an empty one is skipped; "0:" and a JSON string is a
// piece of reply text; "e:" and "d:" lines are skipped; "data: [DONE]" ends the reply;
// "data: " and a JSON object with a string "content" is a piece; anything else (another prefix,
// invalid UTF-8, a "0:" or "data: " rest that does not decode so) is skipped.
class ChatStreamReader {
public:
    struct Line {
        enum class Kind { Skip, Piece, End };
        Kind kind = Kind::Skip;
        QString piece;

        bool operator==(const Line&) const = default;
    };

    // The lines that `bytes` completes, each without its "\n" and one "\r" before it.
    QList<QByteArray> append(const QByteArray& bytes);
    // The last line when the stream ended without a "\n" after it; the reader is empty then.
    std::optional<QByteArray> takeRest();
    // The bytes of the line not yet ended.
    qsizetype pendingBytes() const { return m_buffer.size(); }

    static Line read(const QByteArray& line);

private:
    QByteArray m_buffer;
    // Where the search for the next "\n" goes on: the bytes before it hold none.
    qsizetype m_scanned = 0;
};
