#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The local JSON files the stores keep (one per note, per digest, and their index).
namespace JsonFile {

// Pretty-printed, members in ascending key order (QJsonObject keeps them so), and every "/"
// written as "\/" as the files have always had it. A "/" can only stand inside a string, so the
// text still parses to the same object.
QByteArray encode(const QJsonObject& object);

// encode(), written atomically to `path`; on failure the old file stays and `error` says why.
bool write(const QString& path, const QJsonObject& object, QString* error = nullptr);

} // namespace JsonFile
