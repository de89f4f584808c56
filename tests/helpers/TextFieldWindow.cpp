// A plain text field in a process of its own, standing for another application on the desktop.
// It takes the keyboard focus and reports on stdout, one line each: "ready" once focused,
// "key <combination>" for every key press with a modifier, "text <text>" after every change,
// "click <x> <y>" (screen coordinates) for every mouse press.
//
// Usage: kelvora-test-field [--class <window class>] [--text <text>] [--select] [--fill]
//                           [--copy-with-image <text>]
// --select selects the text without offering it as the PRIMARY selection, so that only a copy
// shortcut can take it. --fill covers the whole screen, so that every click lands on the field
// unless another window takes it. --copy-with-image puts that text and a small picture on the
// clipboard before "ready", as a copy out of a web page does.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <cstdio>

namespace {

void report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class KeyReporter : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (modifiers != Qt::NoModifier && !key->isAutoRepeat() && key->key() != Qt::Key_Control &&
                key->key() != Qt::Key_Shift && key->key() != Qt::Key_Alt && key->key() != Qt::Key_Meta &&
                key->key() != Qt::Key_Super_L && key->key() != Qt::Key_Super_R)
                report(QStringLiteral("key ") + QKeySequence(key->keyCombination()).toString());
        }
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            report(QStringLiteral("click %1 %2").arg(at.x()).arg(at.y()));
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QString windowClass = QStringLiteral("kelvora-test-field");
    QString text;
    bool select = false;
    bool fill = false;
    QString copiedWithAnImage;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--class") && i + 1 < argc)
            windowClass = QString::fromLocal8Bit(argv[++i]);
        else if (argument == QLatin1String("--text") && i + 1 < argc)
            text = QString::fromLocal8Bit(argv[++i]);
        else if (argument == QLatin1String("--select"))
            select = true;
        else if (argument == QLatin1String("--fill"))
            fill = true;
        else if (argument == QLatin1String("--copy-with-image") && i + 1 < argc)
            copiedWithAnImage = QString::fromLocal8Bit(argv[++i]);
    }
    // The window's WM_CLASS is made from the application name.
    QApplication::setApplicationName(windowClass);
    QApplication app(argc, argv);

    QLineEdit field(text);
    KeyReporter reporter;
    field.installEventFilter(&reporter);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& changed) { report("text " + changed); });
    if (fill)
        field.setGeometry(QGuiApplication::primaryScreen()->geometry());
    else
        field.resize(400, 40);
    field.show();
    field.activateWindow();
    if (!QTest::qWaitForWindowActive(&field))
        return 1;
    if (select) {
        field.selectAll();
        QApplication::clipboard()->clear(QClipboard::Selection);
    }
    if (!copiedWithAnImage.isEmpty()) {
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 90));
        auto* copied = new QMimeData;
        copied->setText(copiedWithAnImage);
        copied->setHtml(QStringLiteral("<p>") + copiedWithAnImage + QStringLiteral("</p>"));
        copied->setImageData(picture);
        QApplication::clipboard()->setMimeData(copied);
    }
    report(QStringLiteral("ready"));
    return app.exec();
}
