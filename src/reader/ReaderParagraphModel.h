#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>

#include "reader/ReaderParagraphs.h"

// The rows the reader draws for its text: one per paragraph, with the kind it is drawn as and
// the text shown. Built once per text: a change of the reading settings only restyles the rows.
// A paragraph too long for one text item (a megabyte on one line) is drawn as several rows.
class ReaderParagraphModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader view makes its paragraph list")

public:
    enum Role { TextRole = Qt::UserRole + 1, KindRole, UnbrokenRole };

    using QAbstractListModel::QAbstractListModel;

    void setContent(const QString& content);
    const QStringList& paragraphs() const { return m_paragraphs; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        QString text;
        ReaderParagraphs::Kind kind;
        bool unbroken;
    };

    QStringList m_paragraphs;
    QList<Row> m_rows;
};
