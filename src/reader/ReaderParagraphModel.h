#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <limits>
#include <optional>

#include "reader/ReaderParagraphs.h"

// The rows the reader draws for its text: one per paragraph, with the kind it is drawn as and
// the text shown. Built once per text: a change of the reading settings only restyles the rows.
// A paragraph too long for one text item (a megabyte on one line) is drawn as several rows.
// A long text can come in two steps: the rows of its start at once, the others when asked for.
class ReaderParagraphModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader view makes its paragraph list")

public:
    enum Role { TextRole = Qt::UserRole + 1, KindRole, UnbrokenRole };

    using QAbstractListModel::QAbstractListModel;

    // All the rows of `content`.
    void setContent(const QString& content);
    // The rows of the first `characters` UTF-16 units of `content` (whole paragraphs, so a few
    // more); the others wait for readRest().
    void setContentStart(const QString& content, qsizetype characters);
    // Adds rows that setContentStart left for later: those of the next `characters` UTF-16
    // units, or all of them. False once none are left.
    bool readRest(qsizetype characters = std::numeric_limits<qsizetype>::max());
    // Whether rows of the text are still to come.
    bool hasRest() const { return m_rest.has_value(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        QString text;
        ReaderParagraphs::Kind kind;
        bool unbroken;
    };

    static QList<Row> rowsOf(const QStringList& paragraphs);

    QList<Row> m_rows;
    // What is left of the text after setContentStart, until readRest.
    std::optional<ReaderParagraphs::Stream> m_rest;
};
