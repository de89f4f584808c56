/*
 * Each action reads the controller's current text, builds a prompt from it, and sends it out
 * either inside a chat address passed to the opener or through the clipboard. The content is cut
 * before it joins the prompt, so the heading lines and the instruction stay whole whatever the
 * article's length.
 */
#include "reader/ReaderAIActions.h"

#include <QUrl>

#include "foundation/Text.h"
#include "models/AIProvider.h"
#include "platform/Pasteboard.h"
#include "platform/SoundPlayer.h"
#include "platform/UrlOpener.h"
#include "reader/FocusReaderController.h"

ReaderAIActions::ReaderAIActions(FocusReaderController& controller, Pasteboard& pasteboard, SoundPlayer& sounds,
                                 UrlOpener& opener, QObject* parent)
    : QObject(parent), m_controller(controller), m_pasteboard(pasteboard), m_sounds(sounds), m_opener(opener)
{
}

QString ReaderAIActions::aiContext() const
{
    QString context;
    if (const std::optional<QString> title = m_controller.title())
        context += QStringLiteral("Article: ") + *title + QLatin1Char('\n');
    if (const std::optional<QString> source = m_controller.sourceURL())
        context += QStringLiteral("Source: ") + *source + QLatin1Char('\n');
    // The limit counts the content alone. With neither title nor source, the context starts with
    // this line feed.
    context += QLatin1Char('\n') + Text::prefix(m_controller.content(), handOverLength);
    return context;
}

void ReaderAIActions::openChat(const QString& prompt)
{
    // The chat site's own escaping keeps "&", "=" and "+" inside the one "q" value. An address too
    // long for the desktop's opener is dropped by it; nothing is reported either way.
    if (const std::optional<QUrl> url = chatURL(AIProvider::ChatGPT, prompt))
        m_opener.open(*url);
}

void ReaderAIActions::openInChatGPT()
{
    openChat(aiContext());
}

void ReaderAIActions::openInClaude()
{
    // This address carries no prompt, so the text has to be on the clipboard for the user to paste
    // into the page.
    copyForAI();
    m_opener.open(QUrl(QStringLiteral("https://claude.ai/new")));
}

void ReaderAIActions::copyForAI()
{
    const QString context = aiContext();
    m_pasteboard.clearContents();
    m_pasteboard.setString(context);
    m_sounds.play(QStringLiteral("Glass"));
}

void ReaderAIActions::summarizeWithAI()
{
    // Only the content goes along, without title or source, and with the shorter limit.
    openChat(QStringLiteral("Please summarize this article in 3-5 bullet points:\n\n") +
             Text::prefix(m_controller.content(), summaryLength));
}
