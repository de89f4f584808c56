#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QCoro/QCoroTask>
#include <functional>

#include "models/AppContext.h"
#include "platform/ContextProbe.h"

class Pasteboard;

// Describes what the user is looking at in the application in front: a browser's page, a PDF
// viewer's file, a mail client's selected message, the selected text, or the clipboard. It
// keeps nothing between calls. The detection runs on a thread of its own, where the probes may
// wait; only the clipboard is read on the main thread.
class ContextDetectionService : public QObject {
    Q_OBJECT

public:
    // The read of the page, document or message and of the clipboard ends within this time,
    // counted from the moment the selection has been read, itself once the keys of the shortcut
    // that asked for it are up. The selection's copy has a limit of its own.
    static constexpr int detectionLimitMs = 2000;
    // However long the user holds the shortcut, the look waits for its keys; only a key that
    // never comes up (a stuck one) ends the wait, so that it cannot hold every later look.
    static constexpr int heldKeysLimitMs = 30000;

    // Reads the selection of the application in front; callable from any thread. With
    // `viaClipboard` false, only what the desktop offers at once: the look copies the rest itself.
    using SelectionReader = std::function<std::optional<QString>(bool viaClipboard)>;

    static ContextDetectionService& shared();
    ContextDetectionService(ContextProbe& probe, SelectionReader selectedText, Pasteboard& pasteboard,
                            QObject* parent = nullptr);
    ~ContextDetectionService() override;

    // Never fails.
    QCoro::Task<AppContext> detectContext();
    // Reads, as the detection does, what the application in front shows, provided it is the one
    // named `appName` (as the detection names it) and one whose page, document or message can be
    // read. The answer's exit status is 0 when that gave a usable address, path or message; its
    // start error says why the read could not even start. Runs after any detection under way.
    QFuture<ContextProbe::Answer> probeApplication(const QString& appName);

    static const QSet<QString>& browserBundleIds();
    static const QSet<QString>& pdfViewerBundleIds();
    static const QSet<QString>& emailClientBundleIds();

private:
    AppContext detect();
    // The look's time left, by the program's clock, when it started at `startMs`.
    static QDeadlineTimer remainingTime(qint64 startMs);
    void markUnread(AppContext& context, const QString& what);
    ContextProbe::Answer probe(const QString& appName);
    AppInfo frontmostAppInfo();
    std::optional<QUrl> getBrowserURL(const QString& bundleId, QDeadlineTimer deadline,
                                      std::optional<QString>* highlighted);
    std::optional<QString> getPDFPath(const QString& bundleId, QDeadlineTimer deadline);
    std::optional<EmailContent> getEmailContent(const QString& bundleId, QDeadlineTimer deadline);
    std::optional<QString> runProbe(const ContextProbe::Answer& answer);
    std::optional<QString> clipboardString(QDeadlineTimer deadline);

    ContextProbe& m_probe;
    SelectionReader m_selectedText;
    Pasteboard& m_pasteboard;
    QThreadPool m_detectionThread;
};
