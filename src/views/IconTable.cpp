/*
 * Loads a text table of symbols from the application's resources once, at construction, and
 * answers every later lookup from that map alone.
 */
#include "views/IconTable.h"

#include <QFile>
#include <QRegularExpression>

IconTable::IconTable(QObject* parent) : QObject(parent)
{
    QFile table(QStringLiteral(":/icons/icons.table"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QRegularExpression blanks(QStringLiteral("\\s+"));
    while (!table.atEnd()) {
        const QString line = QString::fromUtf8(table.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(blanks);
        // A row "gear cog" maps gear to qrc:/icons/cog.svg; further fields are ignored, and a row
        // with one field is skipped.
        if (fields.size() >= 2)
            m_files.insert(fields.at(0), QStringLiteral("qrc:/icons/%1.svg").arg(fields.at(1)));
    }
}

QUrl IconTable::source(const QString& symbol) const
{
    return QUrl(m_files.value(symbol));
}
