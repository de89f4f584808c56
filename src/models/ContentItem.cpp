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
    QByteArray packed = qCompress(reads->toUtf8(), packLevel);
    // The compressor's buffer is sized for text that does not compress.
    packed.squeeze();
    packedText = std::make_shared<const QByteArray>(std::move(packed));
    cleanText.reset();
    rawText.reset();
}
