/*
 * Converts segments to and from their tagged JSON form, where "type" decides which other keys
 * count. The free read() and write() do the work, and the member functions wrap them.
 */
#include "models/ContentSegment.h"

#include "models/WireCoding.h"

namespace {

const QString textType = QStringLiteral("text");
const QString imageType = QStringLiteral("image");

} // namespace

bool read(const QJsonValue& json, ContentSegment& out, WireError& error)
{
    if (!json.isObject()) {
        error = WireCoding::typeError(json, "an object");
        return false;
    }
    const QJsonObject object = json.toObject();
    WireCoding::Decoder decoder(object);
    QString type;
    ContentSegment segment;
    // Read first, since its value selects the keys to read next.
    decoder("type", type);
    if (!decoder.failed() && type == textType) {
        decoder("words", segment.words);
    } else if (!decoder.failed() && type == imageType) {
        // A new segment is already Text, so only this branch sets the type.
        segment.type = ContentSegment::Type::Image;
        decoder("url", segment.url);
        decoder("alt", segment.alt);
    } else if (!decoder.failed()) {
        error = {QStringLiteral("type"), QStringLiteral("Unknown segment type")};
        return false;
    }
    // Catches a failed "type", which skips all three branches, as well as a failed field inside
    // one.
    if (decoder.failed()) {
        error = decoder.error();
        return false;
    }
    // Assigned only on success, so a failed read leaves the caller's segment untouched.
    out = std::move(segment);
    return true;
}

QJsonValue write(const ContentSegment& segment)
{
    WireCoding::Encoder encoder;
    // Writes only the fields of the segment's own kind; words left on an image are dropped.
    if (segment.isImage()) {
        encoder("type", imageType);
        encoder("url", segment.url);
        encoder("alt", segment.alt);
    } else {
        encoder("type", textType);
        encoder("words", segment.words);
    }
    return encoder.object();
}

Decoded<ContentSegment> ContentSegment::fromJson(const QJsonValue& json)
{
    ContentSegment segment;
    WireError error;
    if (!read(json, segment, error))
        return error;
    return segment;
}

QJsonObject ContentSegment::toJson() const
{
    return write(*this).toObject();
}
