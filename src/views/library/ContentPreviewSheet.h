#pragma once

#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include "models/ContentItem.h"

class ContentStore;

// What the preview sheet shows of one library item, worked out when the sheet is built: the
// title, the facts (word count, age, a listened mark), the site, the tags, the summary and the
// start of the text. The sheet only shows and reports; its presenter decides what its three
// buttons do and closes it.
class ContentPreviewSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ContentPreviewSheetModel)
    QML_UNCREATABLE("Built by the page that presents the sheet")
    Q_PROPERTY(QString displayTitle READ displayTitle CONSTANT)
    Q_PROPERTY(QString wordCountText READ wordCountText CONSTANT)
    Q_PROPERTY(QString dateText READ dateText CONSTANT)
    Q_PROPERTY(bool isListened READ isListened CONSTANT)
    Q_PROPERTY(QString sourceHost READ sourceHost CONSTANT)
    Q_PROPERTY(QStringList tags READ tags CONSTANT)
    Q_PROPERTY(bool hasSummary READ hasSummary CONSTANT)
    Q_PROPERTY(QString summary READ summary CONSTANT)
    Q_PROPERTY(bool hasExcerpt READ hasExcerpt CONSTANT)
    Q_PROPERTY(QString excerpt READ excerpt CONSTANT)

public:
    static constexpr qsizetype excerptLength = 500;

    // `tags` are the item's tags (its AI tags, else the generated ones); its age is told as of
    // `now`, the clock reading of the list it was opened from, so that both tell the same age.
    ContentPreviewSheet(const ContentItem& item, const QStringList& tags, const QDateTime& now, QObject* parent = nullptr);

    // A sheet for QML to own, with the item's tags as `store` keeps them (its AI tags when
    // there is no store). Every page that previews an item builds its sheet here.
    static ContentPreviewSheet* create(const ContentItem& item, const ContentStore* store, const QDateTime& now);
    static QStringList tagsOf(const ContentItem& item, const ContentStore* store);

    const ContentItem& item() const { return m_item; }
    QString displayTitle() const;
    // Empty when the item has no word count.
    QString wordCountText() const;
    // Empty when `createdAt` is missing or not an internet date-time.
    QString dateText() const { return m_dateText; }
    bool isListened() const;
    // The address's host; empty when there is none or the address does not parse.
    QString sourceHost() const;
    QStringList tags() const { return m_tags; }
    bool hasSummary() const { return m_item.aiSummary.has_value(); }
    QString summary() const { return m_item.aiSummary.value_or(QString()); }
    bool hasExcerpt() const { return m_item.text().has_value(); }
    QString excerpt() const { return m_excerpt; }

    // The first `excerptLength` characters of `text` as running prose, with "..." when there is
    // more: lines broken by hand join up, runs of blanks and tabs show as one space, and
    // paragraphs stay apart; only about that much of a long text is ever walked.
    static QString excerptOf(const QString& text);
    static QString hostOf(const std::optional<QString>& address);

signals:
    void play();
    void readInCalmMode();
    void dismiss();

private:
    ContentItem m_item;
    QStringList m_tags;
    QString m_dateText;
    QString m_excerpt;
};
