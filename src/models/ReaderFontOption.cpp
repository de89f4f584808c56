#include "models/ReaderFontOption.h"

const QList<ReaderFontOption>& ReaderFontOption::readerFontOptions()
{
    // "System" keeps the name stored settings already hold; the reader draws it with the
    // desktop's own interface font, registered as its substitute.
    static const QList<ReaderFontOption> options{
        {QStringLiteral("georgia"), QStringLiteral("Georgia"), QStringLiteral("Georgia")},
        {QStringLiteral("palatino"), QStringLiteral("Palatino"), QStringLiteral("Palatino")},
        {QStringLiteral("times"), QStringLiteral("Times New Roman"), QStringLiteral("Times New Roman")},
        {QStringLiteral("system"), QStringLiteral("System"), QStringLiteral(".AppleSystemUIFont")},
        {QStringLiteral("helvetica"), QStringLiteral("Helvetica Neue"), QStringLiteral("Helvetica Neue")},
        {QStringLiteral("avenir"), QStringLiteral("Avenir"), QStringLiteral("Avenir")},
        {QStringLiteral("charter"), QStringLiteral("Charter"), QStringLiteral("Charter")},
    };
    return options;
}
