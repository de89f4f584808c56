#pragma once

#include <QProcess>
#include <QList>
#include <QPoint>
#include <QStringList>

// Runs the test's text field (tests/helpers/TextFieldWindow.cpp) as another application on the
// test session's desktop, focused, and collects what it reports: the key combinations it got
// and its text.
class TextFieldProcess {
public:
    struct Options {
        QString windowClass = QStringLiteral("kelvora-test-field");
        QString text;
        bool select = false;
        // Covers the whole screen.
        bool fill = false;
        // Put on the clipboard as the field starts, with an image, as a copy out of a web page.
        QString copiedWithAnImage;
    };

    explicit TextFieldProcess(const Options& options);
    explicit TextFieldProcess() : TextFieldProcess(Options{}) {}
    // Another helper window that reports the same way, with its own arguments.
    TextFieldProcess(const QString& program, const QStringList& arguments);
    ~TextFieldProcess();

    // The field runs, has the keyboard focus and reports.
    bool isReady() const { return m_ready; }
    // The application stops running, as a busy one does: it draws nothing, not even where a
    // window above it has gone, until it resumes.
    void pause();
    void resume();
    // Key presses with modifiers, as "Ctrl+V", in the order received.
    QStringList keys() const { return m_keys; }
    QString text() const { return m_text; }
    // Where the field was clicked, in screen coordinates, in the order received.
    QList<QPoint> clicks() const { return m_clicks; }
    // Runs the event loop until `done` holds (or 10 s have passed).
    bool waitFor(const std::function<bool()>& done);

private:
    void start(const QString& program, const QStringList& arguments);
    void readLines();

    QProcess m_process;
    QByteArray m_pending;
    bool m_ready = false;
    QStringList m_keys;
    QString m_text;
    QList<QPoint> m_clicks;
};
