/*
 * Encodes a JSON object as indented text with escaped slashes and passes that text on to be
 * written atomically.
 */
#include "foundation/JsonFile.h"

#include <QJsonDocument>

#include "foundation/Files.h"

namespace JsonFile {

QByteArray encode(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented).replace("/", "\\/");
}

bool write(const QString& path, const QJsonObject& object, QString* error)
{
    return Files::writeAtomically(path, encode(object), error);
}

} // namespace JsonFile
