#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit of the event loop, so the program's
// termination steps run as they do for Ctrl+Q or a closed window.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the handlers could not be set up; signals then end the process as usual.
    bool isInstalled() const { return m_notifier != nullptr; }

private:
    void handleSignal();
    QSocketNotifier* m_notifier = nullptr;
};
