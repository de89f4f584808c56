#pragma once

#include <QList>
#include <QString>

// The dictation languages the languages screen offers, in its order: stored code, shown name.
struct DictationLanguage {
    QString code;
    QString name;
};

namespace DictationLanguages {
const QList<DictationLanguage>& all();
QList<QString> allCodes();
} // namespace DictationLanguages
