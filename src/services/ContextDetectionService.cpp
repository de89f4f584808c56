#include "services/ContextDetectionService.h"

#include <QCoro/QCoroFuture>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent>

#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "platform/Pasteboard.h"

namespace {

void log(const QString& message)
{
    Log::line(QStringLiteral("ContextDetection"), message);
}

QString trueOrFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QSet<QString> idSet(std::initializer_list<const char*> ids)
{
    QSet<QString> set;
    for (const char* id : ids)
        set.insert(QString::fromLatin1(id));
    return set;
}

// The applications whose page, document or message can be asked for; the others of the sets
// (Vivaldi, Spark) offer no way to.
const QSet<QString>& probedBrowsers()
{
    static const QSet<QString> ids =
        idSet({"com.apple.Safari", "com.google.Chrome", "company.thebrowser.Browser", "com.brave.Browser",
               "org.mozilla.firefox", "com.microsoft.edgemac"});
    return ids;
}

const QSet<QString>& probedMailClients()
{
    static const QSet<QString> ids = idSet({"com.apple.mail", "com.microsoft.Outlook"});
    return ids;
}

// Only a whole web address counts: copied page text or search terms would otherwise parse as a
// relative URL and be taken for the page.
std::optional<QUrl> absoluteWebAddress(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSpace())
            return std::nullopt;
    }
    if (!text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

ContextDetectionService::ContextDetectionService(ContextProbe& probe, SelectionReader selectedText,
                                                 Pasteboard& pasteboard, QObject* parent)
    : QObject(parent), m_probe(probe), m_selectedText(std::move(selectedText)), m_pasteboard(pasteboard)
{
    // One detection at a time: two would press keys into the same browser and fight over the
    // clipboard.
    m_detectionThread.setMaxThreadCount(1);
}

ContextDetectionService::~ContextDetectionService()
{
    m_detectionThread.waitForDone();
}

const QSet<QString>& ContextDetectionService::browserBundleIds()
{
    static const QSet<QString> ids = probedBrowsers() + idSet({"com.vivaldi.Vivaldi"});
    return ids;
}

const QSet<QString>& ContextDetectionService::pdfViewerBundleIds()
{
    static const QSet<QString> ids = idSet({"com.apple.Preview", "com.adobe.Reader", "com.adobe.Acrobat.Pro"});
    return ids;
}

const QSet<QString>& ContextDetectionService::emailClientBundleIds()
{
    static const QSet<QString> ids = probedMailClients() + idSet({"com.readdle.sparkmac"});
    return ids;
}

QCoro::Task<AppContext> ContextDetectionService::detectContext()
{
    co_return co_await QtConcurrent::run(&m_detectionThread, [this] { return detect(); });
}

QFuture<ContextProbe::Answer> ContextDetectionService::probeApplication(const QString& appName)
{
    return QtConcurrent::run(&m_detectionThread, [this, appName] { return probe(appName); });
}

ContextProbe::Answer ContextDetectionService::probe(const QString& appName)
{
    const QDeadlineTimer deadline(detectionLimitMs);
    const AppInfo app = frontmostAppInfo();
    if (app.name != appName)
        return {{}, 1, QByteArrayLiteral("another application is in front")};
    const QString& bundleId = app.bundleId;
    ContextProbe::Answer answer;
    std::function<bool(const QString&)> usable = [](const QString& text) { return !text.isEmpty(); };
    if (probedBrowsers().contains(bundleId)) {
        answer = m_probe.browserAddress(bundleId, deadline, nullptr);
        usable = [](const QString& text) { return absoluteWebAddress(text).has_value(); };
    } else if (pdfViewerBundleIds().contains(bundleId)) {
        answer = m_probe.pdfPath(bundleId, deadline);
    } else if (probedMailClients().contains(bundleId)) {
        answer = m_probe.emailContent(bundleId, deadline);
    } else {
        return {{}, 1, QByteArrayLiteral("nothing of this application can be read")};
    }
    if (!answer.startError.isEmpty() || answer.exitStatus != 0)
        return answer;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = Text::trimmedWhitespace(decoder.decode(answer.output));
    if (decoder.hasError() || !usable(text))
        answer.exitStatus = 1;
    return answer;
}

QDeadlineTimer ContextDetectionService::remainingTime(qint64 startMs)
{
    const qint64 elapsedMs = Scheduler::shared().monotonicMs() - startMs;
    return QDeadlineTimer(std::max<qint64>(0, detectionLimitMs - elapsedMs));
}

// The look presses keys in the application in front (a copy of the selection, the address
// bar's keys), which must wait until the user has let go of the shortcut. The selection is
// copied first, while the page still has the focus that the address bar's keys take away; the
// reads' time counts from then, so that a long hold, a copy or a busy machine leaves them all
// of it. A browser's page is copied by the keys that visit its address bar: what it copies before
// its address is what it has highlighted, and with nothing highlighted the address comes alone,
// with no wait for a copy that never comes.
AppContext ContextDetectionService::detect()
{
    if (!m_probe.waitForHeldKeysToBeReleased(QDeadlineTimer(heldKeysLimitMs)))
        log(QStringLiteral("The keys of the shortcut are still held"));
    AppContext context;
    context.frontmostApp = frontmostAppInfo();
    const QString& bundleId = context.frontmostApp.bundleId;
    log(QStringLiteral("Frontmost app: ") + context.frontmostApp.name + QStringLiteral(" (") + bundleId + u')');
    const bool isBrowser = browserBundleIds().contains(bundleId);
    const bool isPDFViewer = pdfViewerBundleIds().contains(bundleId);
    const bool isEmailClient = emailClientBundleIds().contains(bundleId);
    log(QStringLiteral("isBrowser: ") + trueOrFalse(isBrowser) + QStringLiteral(", isPDFViewer: ") +
        trueOrFalse(isPDFViewer) + QStringLiteral(", isEmailClient: ") + trueOrFalse(isEmailClient));

    const bool copiesWithTheAddress = probedBrowsers().contains(bundleId);
    context.selectedText = m_selectedText(!copiesWithTheAddress);
    const qint64 startMs = Scheduler::shared().monotonicMs();

    if (isBrowser) {
        log(QStringLiteral("Attempting to get browser URL..."));
        std::optional<QString> highlighted;
        context.browserURL =
            getBrowserURL(bundleId, remainingTime(startMs), context.selectedText ? nullptr : &highlighted);
        if (highlighted && !highlighted->isEmpty()) {
            log(QStringLiteral("Got the page's highlighted text with its address: ") +
                Text::prefix(*highlighted, 50) + QStringLiteral("..."));
            context.selectedText = highlighted;
        }
        log(QStringLiteral("Browser URL result: ") +
            (context.browserURL ? context.browserURL->toString(QUrl::FullyEncoded) : QStringLiteral("nil")));
        if (context.browserURL) {
            context.contextType = ContextType::browserPage(*context.browserURL);
        } else {
            markUnread(context, QStringLiteral("Browser URL"));
        }
    } else if (isPDFViewer) {
        log(QStringLiteral("Attempting to get PDF path..."));
        context.documentPath = getPDFPath(bundleId, remainingTime(startMs));
        log(QStringLiteral("PDF path result: ") + context.documentPath.value_or(QStringLiteral("nil")));
        if (context.documentPath) {
            context.contextType = ContextType::pdfDocument(*context.documentPath);
        } else {
            markUnread(context, QStringLiteral("PDF path"));
        }
    } else if (isEmailClient) {
        log(QStringLiteral("Attempting to get email content..."));
        context.emailContent = getEmailContent(bundleId, remainingTime(startMs));
        log(QStringLiteral("Email result: ") +
            (context.emailContent ? context.emailContent->subject : QStringLiteral("nil")));
        if (context.emailContent && !context.emailContent->body.isEmpty()) {
            context.contextType = ContextType::emailMessage(context.emailContent->subject);
        } else {
            markUnread(context, QStringLiteral("Email content"));
        }
    }

    if (context.selectedText && !context.selectedText->isEmpty()) {
        log(QStringLiteral("Has selected text: ") + Text::prefix(*context.selectedText, 50) + QStringLiteral("..."));
        if (context.contextType.kind() == ContextType::empty)
            context.contextType = ContextType::textSelection;
    } else if (context.contextType.kind() == ContextType::empty) {
        const std::optional<QString> clipboard = clipboardString(remainingTime(startMs));
        if (clipboard && !clipboard->isEmpty())
            context.contextType = ContextType::clipboard;
    }

    log(QStringLiteral("Final context type: ") + context.contextType.description() +
        QStringLiteral(", needsPermission: ") + trueOrFalse(context.needsPermission));
    return context;
}

// Access can only be asked for where the desktop has such a thing: elsewhere the menu offers
// the selection or the clipboard rather than an access that cannot be granted.
void ContextDetectionService::markUnread(AppContext& context, const QString& what)
{
    context.needsPermission = m_probe.failedReadsNeedAccess();
    log(what + (context.needsPermission ? QStringLiteral(" failed - permission needed") : QStringLiteral(" failed")));
}

AppInfo ContextDetectionService::frontmostAppInfo()
{
    AppInfo info = m_probe.frontmostApp().value_or(AppInfo{});
    if (info.name.isEmpty())
        info.name = QStringLiteral("Unknown");
    return info;
}

std::optional<QUrl> ContextDetectionService::getBrowserURL(const QString& bundleId, QDeadlineTimer deadline,
                                                          std::optional<QString>* highlighted)
{
    if (!probedBrowsers().contains(bundleId))
        return std::nullopt;
    const std::optional<QString> output = runProbe(m_probe.browserAddress(bundleId, deadline, highlighted));
    if (!output || output->isEmpty())
        return std::nullopt;
    log(QStringLiteral("Got URL via osascript: ") + *output);
    return absoluteWebAddress(*output);
}

std::optional<QString> ContextDetectionService::getPDFPath(const QString& bundleId, QDeadlineTimer deadline)
{
    if (!pdfViewerBundleIds().contains(bundleId))
        return std::nullopt;
    const std::optional<QString> output = runProbe(m_probe.pdfPath(bundleId, deadline));
    if (!output || output->isEmpty())
        return std::nullopt;
    log(QStringLiteral("Got PDF path via osascript: ") + *output);
    return output;
}

std::optional<EmailContent> ContextDetectionService::getEmailContent(const QString& bundleId, QDeadlineTimer deadline)
{
    if (!probedMailClients().contains(bundleId))
        return std::nullopt;
    const std::optional<QString> output = runProbe(m_probe.emailContent(bundleId, deadline));
    if (!output || output->isEmpty())
        return std::nullopt;
    log(QStringLiteral("Got email content via osascript"));
    const QStringList pieces = output->split(QStringLiteral("|||"));
    if (pieces.size() < 3)
        return std::nullopt;
    return EmailContent{Text::trimmedWhitespace(pieces.at(0)), Text::trimmedWhitespace(pieces.at(1)),
                        Text::trimmedWhitespace(pieces.at(2))};
}

// A probe's answer as its printed text: trimmed, and nothing when the read failed or printed
// bytes that are not UTF-8.
std::optional<QString> ContextDetectionService::runProbe(const ContextProbe::Answer& answer)
{
    if (!answer.startError.isEmpty()) {
        log(QStringLiteral("osascript error: ") + answer.startError);
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(answer.output);
    const bool valid = !decoder.hasError();
    text = valid ? Text::trimmedWhitespace(text) : QString();
    if (answer.exitStatus != 0) {
        log(QStringLiteral("osascript failed with status ") + QString::number(answer.exitStatus) +
            QStringLiteral(": ") + text);
        return std::nullopt;
    }
    if (!valid)
        return std::nullopt;
    return text;
}

// The clipboard is read on the main thread, which a clipboard owner that never answers would
// hold for as long as Qt waits: such an owner is asked first, within the look's time.
std::optional<QString> ContextDetectionService::clipboardString(QDeadlineTimer deadline)
{
    if (!m_probe.clipboardAnswers(deadline)) {
        log(QStringLiteral("The clipboard's owner does not answer"));
        return std::nullopt;
    }
    std::optional<QString> text;
    runOnMainThread([this, &text] { text = m_pasteboard.string(); });
    return text;
}
