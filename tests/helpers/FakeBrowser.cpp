// A browser window in a process of its own: an address bar above a page, with the keys of a
// real browser's address bar. Ctrl+L puts the focus in the address bar, selects the address and
// offers it as the PRIMARY selection; Ctrl+C there copies it; Escape goes back to the page.
// Its WM_CLASS is that of Firefox ESR ("Navigator", "firefox-esr").
// It reports on stdout, one line each: "ready" once focused, "key <combination>" for every Ctrl
// chord.
//
// Usage: kelvora-fake-browser [--address <text>] [--no-copy] [--class <name>]
// --no-copy: Ctrl+C copies nothing, as a browser that is busy elsewhere.
// --class: the window's WM_CLASS is <name> twice, an application of no particular kind.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

namespace {

void report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class KeyFilter : public QObject {
public:
    bool copies = true;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress && (key->modifiers() & Qt::ControlModifier) && !key->isAutoRepeat() &&
            key->key() != Qt::Key_Control)
            report(QStringLiteral("key ") + QKeySequence(key->keyCombination()).toString());
        return !copies && key->matches(QKeySequence::Copy);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QString address = QStringLiteral("https://example.org/articles/1");
    bool copies = true;
    QByteArray instanceName = "Navigator";
    QString className = QStringLiteral("firefox-esr");
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--address") && i + 1 < argc)
            address = QString::fromLocal8Bit(argv[++i]);
        else if (argument == QLatin1String("--no-copy"))
            copies = false;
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
