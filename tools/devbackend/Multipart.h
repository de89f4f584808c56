#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// multipart/form-data bodies as uploads send them.
namespace Multipart {

struct Part {
    QString name;
    std::optional<QString> fileName; // unquoted, backslash escapes undone
    QByteArray contentType;
    QByteArray data;
};

// The parts of `body` under the boundary of `contentType`; nothing when it is not such a body.
std::optional<QList<Part>> parse(const QString& contentType, const QByteArray& body);
// The first part named `name`.
const Part* find(const QList<Part>& parts, const QString& name);

} // namespace Multipart
