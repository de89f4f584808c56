#include "models/ReaderFontOption.h"

#include <QFontDatabase>

const QList<ReaderFontOption>& ReaderFontOption::readerFontOptions()
{
    // "System" draws with the desktop's own interface font, whatever family that is here.
    static const QList<ReaderFontOption> options{
        {QStringLiteral("georgia"), QStringLiteral("Georgia"), QStringLiteral("Georgia")},
        {QStringLiteral("palatino"), QStringLiteral("Palatino"), QStringLiteral("Palatino")},
        {QStringLiteral("times"), QStringLiteral("Times New Roman"), QStringLiteral("Times New Roman")},
        {QStringLiteral("system"), QStringLiteral("System"), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()},
        {QStringLiteral("helvetica"), QStringLiteral("Helvetica Neue"), QStringLiteral("Helvetica Neue")},
        {QStringLiteral("avenir"), QStringLiteral("Avenir"), QStringLiteral("Avenir")},
        {QStringLiteral("charter"), QStringLiteral("Charter"), QStringLiteral("Charter")},
    };
    return options;
}
