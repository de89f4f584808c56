#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QQmlEngine>
#include <QUrl>

// The one icon table: views name the symbol they want and get the bundled SVG drawn for it.
// The table itself is theme/icons.table, which the build also reads to bundle the files.
class IconTable : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static IconTable& shared();
    static IconTable* create(QQmlEngine*, QJSEngine*);

    explicit IconTable(QObject* parent = nullptr);

    // The SVG of `symbol`, or an empty address for a symbol the table does not know.
    Q_INVOKABLE QUrl source(const QString& symbol) const;
    QStringList symbols() const { return m_files.keys(); }
    // The symbol drawn in `color` (the icons are line drawings in the text colour), or a null
    // icon for a symbol the table does not know.
    QIcon icon(const QString& symbol, const QColor& color) const;
    // The symbol drawn in `color` on a transparent square of `size` pixels; a null pixmap for
    // a symbol the table does not know.
    QPixmap pixmap(const QString& symbol, const QColor& color, int size) const;

private:
    QHash<QString, QString> m_files;
};
