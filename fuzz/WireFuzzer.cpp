// One wire decoder under libFuzzer: any bytes go through the JSON parser and the record's reader.
// A record that reads must write JSON text that reads back as the same record; anything else
// (a crash, a sanitizer report, a record that does not survive its own writing) is a finding.
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdint>
#include <cstdlib>

#include RECORD_HEADER

namespace {

QJsonValue parse(const QByteArray& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const Decoded<RECORD> decoded = RECORD::fromJson(parse(input));
    if (!decoded) {
        // Every refusal says why.
        if (decoded.error().reason.isEmpty())
            std::abort();
        return 0;
    }

    const QJsonObject written = decoded->toJson();
    const Decoded<RECORD> again = RECORD::fromJson(parse(QJsonDocument(written).toJson(QJsonDocument::Compact)));
    if (!again || again->toJson() != written)
        std::abort();
    return 0;
}
