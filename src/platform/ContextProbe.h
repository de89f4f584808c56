#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <optional>

#include "models/AppContext.h"

// Reads what other applications show: which one is in front, the address a browser has open,
// the file a PDF viewer shows, the message a mail client has selected. Each read answers like a
// small program run for it: an exit status and the bytes it printed. Every read gives up when
// `deadline` passes, answering a failure.
class ContextProbe {
public:
    struct Answer {
        // Why the read could not even start; empty when it ran.
        QString startError;
        // 0 when the read succeeded.
        int exitStatus = 0;
        QByteArray output;
    };

    virtual ~ContextProbe() = default;
    // Returns once the keys the user holds now, those of the shortcut that asked for the look,
    // are up: a read that presses keys in the application in front must not press them into the
    // user's. False when they are still down at `deadline`.
    virtual bool waitForHeldKeysToBeReleased(QDeadlineTimer deadline) = 0;
    // Whether a read that failed can be made to work by granting this program access to the
    // application; where no such access exists, a failed read is only a page, document or
    // message that could not be read.
    virtual bool failedReadsNeedAccess() const = 0;
    // The application whose window is in front, or nothing when no window is.
    virtual std::optional<AppInfo> frontmostApp() = 0;
    // The address a browser (by its bundle id) shows. With `highlighted`, the text highlighted in
    // its page is copied too, by the same keys, and put there: nothing when none is.
    virtual Answer browserAddress(const QString& bundleId, QDeadlineTimer deadline,
                                  std::optional<QString>* highlighted) = 0;
    // The path of the document a PDF viewer shows.
    virtual Answer pdfPath(const QString& bundleId, QDeadlineTimer deadline) = 0;
    // The selected message as subject, sender and body joined by "|||".
    virtual Answer emailContent(const QString& bundleId, QDeadlineTimer deadline) = 0;
    // Whether the application holding the clipboard answers a request before the deadline (true
    // when nobody holds it): a read of a clipboard whose owner never answers would stall.
    virtual bool clipboardAnswers(QDeadlineTimer deadline) = 0;
    // Whether what the application (by the name its windows go by) shows can be read, found
    // without pressing any key.
    virtual bool canRead(const QString& appName) = 0;
};
