#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/Decoded.h"

// One piece of a reading document: a run of words, or an image placed between words.
// Encoded as {"type": "text", "words": [...]} or {"type": "image", "url": ..., "alt": ...}, with
// "alt" left out when there is none.
struct ContentSegment {
    enum class Type { Text, Image };

    Type type = Type::Text;
    QStringList words;          // text
    QString url;                // image
    std::optional<QString> alt; // image

    static ContentSegment text(QStringList words) { return {Type::Text, std::move(words), {}, {}}; }
    static ContentSegment image(QString url, std::optional<QString> alt = std::nullopt)
    {
        return {Type::Image, {}, std::move(url), std::move(alt)};
    }
    bool isImage() const { return type == Type::Image; }

    // A "type" other than "text" or "image" fails on the "type" key with "Unknown segment type".
    static Decoded<ContentSegment> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;

    bool operator==(const ContentSegment&) const = default;
};

// The wire-coding reader and writer, found by argument lookup when a record holds segments.
bool read(const QJsonValue& json, ContentSegment& out, WireError& error);
QJsonValue write(const ContentSegment& segment);
