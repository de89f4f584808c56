#pragma once

#include <QObject>
#include <QQmlEngine>

#include "models/ContentItem.h"
#include "views/RelativeTime.h"
#include "views/ShownRow.h"

// One reading item among Home's recent reads: its title, type symbol and metadata, and whether
// the pointer is over it. Home keeps one row per item id, so a row outlives a redraw.
class LibraryPreviewRow : public ShownRow {
    Q_OBJECT
    QML_NAMED_ELEMENT(LibraryPreviewRowModel)
    QML_UNCREATABLE("Rows are made by the home screen")
    Q_PROPERTY(QString itemId READ itemId CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(QString typeSymbol READ typeSymbol NOTIFY itemChanged)
    Q_PROPERTY(QString wordCountText READ wordCountText NOTIFY itemChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeTextChanged)
    Q_PROPERTY(bool isHovered READ isHovered WRITE setHovered NOTIFY isHoveredChanged)

public:
    explicit LibraryPreviewRow(const ContentItem& item, QObject* parent = nullptr);

    const ContentItem& item() const { return m_item; }
    // True when anything the row shows or hands on changed.
    bool setItem(const ContentItem& item);
    QString itemId() const { return m_item.id; }
    // The start of the title (a server's title may be long), or "Untitled".
    QString title() const { return m_title; }
    // Home's own table: "url" link, "text" doc.text, "email" envelope, anything else doc.
    static QString typeSymbol(const std::optional<QString>& type);
    QString typeSymbol() const { return typeSymbol(m_item.type); }
    // "<n> words" (also for one), or empty without a count.
    static QString wordCountText(const std::optional<qint64>& wordCount);
    QString wordCountText() const { return wordCountText(m_item.wordCount); }
    // How long ago it was made as of Home's last reading of the clock, or empty when its date
    // cannot be read.
    QString timeText() const { return relativeTimeString(m_item.createdAt, m_now); }
    // Has the shown time read again as of `now`: it ages while the item stays the same.
    void refreshTimeText(const QDateTime& now);
    bool isHovered() const { return m_isHovered; }
    void setHovered(bool hovered);

signals:
    void itemChanged();
    void timeTextChanged();
    void isHoveredChanged();

private:
    void takeItem(const ContentItem& item);

    ContentItem m_item;
    QString m_title;
    QDateTime m_now;
    bool m_isHovered = false;
};
