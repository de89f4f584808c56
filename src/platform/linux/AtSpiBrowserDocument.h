#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <memory>
#include <optional>

// A browser's page read over the desktop's accessibility bus (AT-SPI), pressing no key: the
// address of the document its active window shows and the text highlighted in it. Browsers put
// their pages on that bus while assistive technology uses it (a screen reader runs). Every call
// gives up at its deadline, each question to the bus within a fraction of it, so that a browser
// or a bus that does not answer never holds the look. Callable from one thread at a time; each
// object has a connection of its own.
class AtSpiBrowserDocument {
public:
    struct Page {
        QString address;
        // Nothing when no text is highlighted.
        std::optional<QString> highlighted;
    };

    // How long one question to the bus may take.
    static constexpr int callLimitMs = 300;
    // How many of the page's objects are looked at for highlighted text, at most: a page larger
    // than that is read by keys.
    static constexpr int objectLimit = 4000;

    AtSpiBrowserDocument();
    ~AtSpiBrowserDocument();
    AtSpiBrowserDocument(const AtSpiBrowserDocument&) = delete;
    AtSpiBrowserDocument& operator=(const AtSpiBrowserDocument&) = delete;

    // Whether assistive technology uses the accessibility bus now: nothing is on it otherwise.
    bool isInUse(QDeadlineTimer deadline);
    // The page in the active window of the application run by process `processId`, or, with none
    // active, in its window titled `windowTitle`; nothing when that application shows no page on
    // the bus, or not all of it could be read in time.
    std::optional<Page> read(qint64 processId, QDeadlineTimer deadline, const QString& windowTitle = {});
    // Only the text highlighted in that page, empty when none is; nothing when the page could not
    // be read by the deadline. Each question may take what is left of the deadline, and a window
    // just brought to the front, not yet known to the bus as such, is waited for: a busy browser
    // answers late, but it answers.
    std::optional<QString> highlightedText(qint64 processId, QDeadlineTimer deadline, const QString& windowTitle);

private:
    // Reaches the bus and starts a read that ends at `deadline`, each question taking at most
    // `callLimit` ms.
    bool startRead(qint64 processId, QDeadlineTimer deadline, qint64 callLimit);

    struct Bus;
    std::unique_ptr<Bus> m_bus;
};
