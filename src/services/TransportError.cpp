/*
 * Builds the errors of failed requests, each pairing a Qt network error code with a readable
 * sentence; the named factories all go through the one constructor.
 */
#include "services/TransportError.h"

namespace {

// 65536 is "64 KB", 4194304 "4 MB".
QString sizeText(qint64 bytes)
{
    constexpr qint64 kilobyte = 1024;
    constexpr qint64 megabyte = 1024 * kilobyte;
    // A unit is used only when it divides the size exactly, the larger first: 1572864 is "1536
    // KB", 1536 is "1536 bytes".
    if (bytes >= megabyte && bytes % megabyte == 0)
        return QStringLiteral("%1 MB").arg(bytes / megabyte);
    if (bytes >= kilobyte && bytes % kilobyte == 0)
        return QStringLiteral("%1 KB").arg(bytes / kilobyte);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

// m_what is encoded from the member, as the parameter has been moved from; m_description must
// therefore be declared before it.
TransportError::TransportError(QNetworkReply::NetworkError code, QString description)
    : m_code(code), m_description(std::move(description)), m_what(m_description.toUtf8())
{
}

TransportError TransportError::timedOut()
{
    return TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
}

TransportError TransportError::tooLarge(qint64 limit, std::optional<qint64> declared)
{
    QString description = QStringLiteral("The reply is larger than the %1 this request accepts").arg(sizeText(limit));
    if (declared)
        description += QStringLiteral(" (%1 bytes)").arg(*declared);
    // The full stop comes last, so that a declared size stands inside the sentence.
    return TransportError(QNetworkReply::UnknownContentError, description + u'.');
}

TransportError TransportError::brokenOff(qint64 received, qint64 declared)
{
    return TransportError(QNetworkReply::RemoteHostClosedError,
                          QStringLiteral("The reply broke off after %1 of its %2 bytes.").arg(received).arg(declared));
}
