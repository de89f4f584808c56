// A browser window in a process of its own: an address bar above a page, with the keys of a
// real browser's address bar. Ctrl+L puts the focus in the address bar, selects the address and
// offers it as the PRIMARY selection; Ctrl+C there copies it; Escape goes back to the page.
// Its WM_CLASS is that of Firefox ESR ("Navigator", "firefox-esr").
// It reports on stdout, one line each: "ready" once focused, "key <combination>" for every Ctrl
// chord.
//
// Usage: kelvora-fake-browser [--address <text>] [--no-copy] [--copy-after <ms>] [--held-up <ms>]
//                             [--loses-page-copy <ms>] [--page-copies-address] [--class <name>]
// --no-copy: Ctrl+C copies nothing, as a browser that is busy elsewhere.
// --copy-after: each Ctrl+C copies the address only <ms> later, as a browser held up by a
// loaded machine; its copy then bears the time it is made.
// --held-up: the page has text highlighted, and its copy comes only together with the address's,
// as from a browser that took a burst of keys at once after a stall; back on the page, its copy
// comes <ms> later.
// --loses-page-copy: the page has text highlighted, and its copy is lost until the page has the
// focus back, where it comes <ms> later; the address bar's first copy is lost too: a browser that
// took a burst of keys at once after a stall, whose page copies only while it has the focus.
// --page-copies-address: the page's Ctrl+C copies the address, as a late copy of an earlier
// look's address would come.
// --class: the window's WM_CLASS is <name> twice, an application of no particular kind.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <xcb/xcb.h>

namespace {

void report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Copies a text as late as the server's time of now: Qt takes the clipboard with the time of the
// last event it handled, so a property change of the window brings it a fresh one first.
class LateCopier final : public QAbstractNativeEventFilter {
public:
    explicit LateCopier(QWidget& window) : m_window(window) { qApp->installNativeEventFilter(this); }

    void copy(const QString& text)
    {
        m_pending.append(text);
        xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const char name[] = "_KELVORA_FAKE_BROWSER_TIME";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, xcb_window_t(m_window.winId()), atom->atom,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        std::free(atom);
        xcb_flush(connection);
    }

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY || m_pending.isEmpty())
            return false;
        QTimer::singleShot(0, [this] {
            if (!m_pending.isEmpty())
                QApplication::clipboard()->setText(m_pending.takeFirst());
        });
        return false;
    }

private:
    QWidget& m_window;
    QStringList m_pending;
};

const QString highlightedText = QStringLiteral("The words highlighted in the page.");

class KeyFilter : public QObject {
public:
    bool copies = true;
    int copyAfterMs = -1;
    int heldUpMs = -1;
    int losesPageCopyMs = -1;
    int addressBarCopies = 0;
    bool pageCopiesAddress = false;
    std::function<void()> copyAddress;
    QObject* page = nullptr;
    bool backOnThePage = false;
    bool pageCopyPending = false;
    std::function<void()> copyLate;

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress && (key->modifiers() & Qt::ControlModifier) && !key->isAutoRepeat() &&
            key->key() != Qt::Key_Control)
            report(QStringLiteral("key ") + QKeySequence(key->keyCombination()).toString());
        if (event->type() == QEvent::KeyPress && heldUpMs >= 0 && key->matches(QKeySequence::Copy) &&
            heldUpCopy(target))
            return true;
        if (event->type() == QEvent::KeyPress && losesPageCopyMs >= 0 && key->matches(QKeySequence::Copy))
            return burstCopyLost(target);
        if (event->type() == QEvent::KeyPress && pageCopiesAddress && target == page &&
            key->matches(QKeySequence::Copy)) {
            copyAddress();
            return true;
        }
        if (event->type() == QEvent::KeyPress && copyAfterMs >= 0 && key->matches(QKeySequence::Copy))
            QTimer::singleShot(copyAfterMs, copyLate);
        return (!copies || copyAfterMs >= 0) && key->matches(QKeySequence::Copy);
    }

private:
    // Whether the copy is lost, or the page's, made here.
    bool burstCopyLost(QObject* target)
    {
        if (target != page)
            return ++addressBarCopies == 1;
        if (backOnThePage)
            QTimer::singleShot(losesPageCopyMs, [] { QApplication::clipboard()->setText(highlightedText); });
        return true;
    }
    // Whether the copy is the page's, made here.
    bool heldUpCopy(QObject* target)
    {
        if (target != page) {
            if (std::exchange(pageCopyPending, false))
                QApplication::clipboard()->setText(highlightedText);
            return false;
        }
        if (backOnThePage)
            QTimer::singleShot(heldUpMs, [] { QApplication::clipboard()->setText(highlightedText); });
        else
            pageCopyPending = true;
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QString address = QStringLiteral("https://example.org/articles/1");
    bool copies = true;
    int copyAfterMs = -1;
    int heldUpMs = -1;
    int losesPageCopyMs = -1;
    bool pageCopiesAddress = false;
    QByteArray instanceName = "Navigator";
    QString className = QStringLiteral("firefox-esr");
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--address") && i + 1 < argc)
            address = QString::fromLocal8Bit(argv[++i]);
        else if (argument == QLatin1String("--no-copy"))
            copies = false;
        else if (argument == QLatin1String("--copy-after") && i + 1 < argc)
            copyAfterMs = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (argument == QLatin1String("--held-up") && i + 1 < argc)
            heldUpMs = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (argument == QLatin1String("--page-copies-address"))
            pageCopiesAddress = true;
        else if (argument == QLatin1String("--loses-page-copy") && i + 1 < argc)
            losesPageCopyMs = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (argument == QLatin1String("--class") && i + 1 < argc)
            className = QString::fromLatin1(instanceName = argv[++i]);
    }
    // WM_CLASS: the instance name from RESOURCE_NAME, the class from the application name.
    qputenv("RESOURCE_NAME", instanceName);
    QApplication::setApplicationName(className);
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Example page — Mozilla Firefox"));
    auto* addressBar = new QLineEdit(address);
    auto* page = new QPlainTextEdit(QStringLiteral("Some words of the page."));
    page->setReadOnly(true);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(addressBar);
    layout->addWidget(page);
    KeyFilter filter;
    filter.copies = copies;
    filter.copyAfterMs = copyAfterMs;
    filter.heldUpMs = heldUpMs;
    filter.losesPageCopyMs = losesPageCopyMs;
    filter.pageCopiesAddress = pageCopiesAddress;
    filter.page = page;
    LateCopier lateCopier(window);
    filter.copyLate = [&] { lateCopier.copy(addressBar->text()); };
    filter.copyAddress = [&] { QApplication::clipboard()->setText(addressBar->text()); };
    addressBar->installEventFilter(&filter);
    page->installEventFilter(&filter);

    QObject::connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+L")), &window), &QShortcut::activated, [&] {
        report(QStringLiteral("key Ctrl+L"));
        addressBar->setFocus();
        addressBar->selectAll();
        QApplication::clipboard()->setText(addressBar->text(), QClipboard::Selection);
    });
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), addressBar), &QShortcut::activated, [&] {
        addressBar->deselect();
        page->setFocus();
        filter.backOnThePage = true;
    });

    window.resize(500, 300);
    window.show();
    window.activateWindow();
    page->setFocus();
    if (!QTest::qWaitForWindowActive(&window))
        return 1;
    report(QStringLiteral("ready"));
    return app.exec();
}
