#include "views/CalmModeOpener.h"

#include "reader/FocusReaderController.h"

CalmModeOpener::CalmModeOpener()
    : m_show([](const QString& title, const QString& content, const std::optional<QString>& sourceUrl,
                const QString& contentId) { FocusReaderController::shared().show(title, content, sourceUrl, contentId); })
{
}

bool CalmModeOpener::openInCalmMode(const ContentItem& item) const
{
    // An empty clean text would open an empty reader over a raw text that has words.
    const std::optional<QString> text = item.text();
    if (!text)
        return false;
    m_show(item.title.value_or(QStringLiteral("Untitled")), *text, item.sourceUrl, item.id);
    return true;
}
