#include "models/ContentItem.h"

namespace {
// Fast rather than small: a library page packs thousands of texts at once.
constexpr int packLevel = 1;
} // namespace

std::optional<QString> ContentItem::text() const
{
    if (packedText)
        return QString::fromUtf8(qUncompress(*packedText));
    return cleanText && !cleanText->isEmpty() ? cleanText : rawText;
}

void ContentItem::packText()
{
    const std::optional<QString> reads = text();
    if (packedText || !reads)
        return;
    packedText = std::make_shared<const QByteArray>(qCompress(reads->toUtf8(), packLevel));
    cleanText.reset();
    rawText.reset();
}
