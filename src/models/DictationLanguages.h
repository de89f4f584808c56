#pragma once

#include <QList>
#include <QString>

// The dictation languages the languages screen offers, in its order: stored code, shown name, flag.
struct DictationLanguage {
    QString code;
    QString name;
    QString flag;
};

namespace DictationLanguages {
// Built once, on first use.
const QList<DictationLanguage>& all();
QList<QString> allCodes();
// The emoji flag of a two-letter country code, or of "GB-WLS" (Wales).
QString flag(const QString& country);
} // namespace DictationLanguages
