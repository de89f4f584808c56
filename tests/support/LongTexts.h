#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Texts far longer than a screen holds, as users and servers send them: a transcript of a long
// dictation, a library page whose articles run to megabytes.
namespace LongTexts {

// One sentence of 19 words, with accents so that the text is not plain ASCII.
inline const QString& sentence()
{
    static const QString text = QStringLiteral("Reading slowly lets a text finish its sentences before the "
                                               "reader decides what it means, m\u00eame \u00e0 la fin. ");
    return text;
}

// Words and blanks, `characters` long.
inline QString prose(qsizetype characters)
{
    const QString& sentence = LongTexts::sentence();
    QString text;
    text.reserve(characters + sentence.size());
    while (text.size() < characters)
        text += sentence;
    text.truncate(characters);
    return text;
}

// An article of about `words` words in paragraphs of nine sentences down to one and again, so
// that no two neighbours are as long: a list that guesses the length of the paragraphs it has not
// laid out yet guesses wrong, as with a real long read.
inline QString article(int words)
{
    QStringList paragraphs;
    for (int written = 0, i = 0; written < words; ++i) {
        const int sentences = 9 - i % 9;
        paragraphs.append(sentence().repeated(sentences).trimmed());
        written += 19 * sentences;
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

// One page of the content list, about `bytes` long, of `count` items whose raw and clean texts
// carry the length. Every item has its server tags, as the backend's own items do.
inline QJsonObject libraryPage(qsizetype bytes, int count, const QString& label = QStringLiteral("Long read"))
{
    const QString text = prose(bytes / count / 2);
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        items.append(QJsonObject{
            {"id", QStringLiteral("%1-%2").arg(label).arg(i)},
            {"title", QStringLiteral("%1 %2").arg(label).arg(i)},
            {"type", "text"},
            {"rawText", text},
            {"cleanText", text},
            {"aiSummary", QStringLiteral("A long text.")},
            {"aiTags", QJsonArray{"reading"}},
            {"wordCount", text.size() / 6},
            {"createdAt", "2026-01-01T12:00:00.000Z"},
        });
    }
    return {{"items", items}, {"count", count}, {"offset", 0}, {"limit", 20}};
}

} // namespace LongTexts
