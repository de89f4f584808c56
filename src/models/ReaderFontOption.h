#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

// One typeface the focus reader offers. `fontName` is what the text system is asked for and
// what `focusReaderFontFamily` stores.
struct ReaderFontOption {
    QString id;
    QString name;
    QString fontName;

    bool operator==(const ReaderFontOption&) const = default;

    // The seven options, in the order the reader's picker shows them.
    static const QList<ReaderFontOption>& readerFontOptions();
};

inline size_t qHash(const ReaderFontOption& option, size_t seed = 0)
{
    return qHashMulti(seed, option.id, option.name, option.fontName);
}
