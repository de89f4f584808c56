/*
 * Spells out a context as text, the kind alone deciding whether the address or the text is added
 * in parentheses.
 */
#include "models/AppContext.h"

QString ContextType::description() const
{
    switch (m_kind) {
    case browser: return QStringLiteral("browser(") + m_url.toString(QUrl::FullyEncoded) + u')';
    case pdf: return QStringLiteral("pdf(") + m_text + u')';
    case email: return QStringLiteral("email(") + m_text + u')';
    case textSelection: return QStringLiteral("textSelection");
    case clipboard: return QStringLiteral("clipboard");
    case empty: return QStringLiteral("empty");
    }
    // Reached only by a value outside the enum.
    return {};
}
