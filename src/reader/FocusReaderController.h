#pragma once

#include <QObject>
#include <QQmlEngine>
#include <memory>
#include <optional>

#include "platform/KeyEventMonitor.h"

class AppSettings;
class ReaderWindow;
class ReaderWindows;
class Scheduler;

// The one way into the focus reader: callers hand it a text, or announce a fetch and hand the
// text over later; it keeps the reader's state, opens one reader window at a time, and closes it
// on request or when the user presses Escape anywhere.
class FocusReaderController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader is opened through its controller")
    Q_PROPERTY(bool isShowing READ isShowing NOTIFY isShowingChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString loadingMessage READ loadingMessage WRITE setLoadingMessage NOTIFY loadingMessageChanged)
    Q_PROPERTY(QString error READ errorOrEmpty NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString title READ titleOrEmpty NOTIFY titleChanged)
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString sourceURL READ sourceURLOrEmpty NOTIFY sourceURLChanged)
    Q_PROPERTY(QString contentId READ contentIdOrEmpty NOTIFY contentIdChanged)

public:
    // Identifies one `showLoading`: the result of an older load finds a newer reader and is dropped.
    using LoadId = quint64;

    static FocusReaderController& shared();

    FocusReaderController(ReaderWindows& windows, KeyEventMonitor& keys, AppSettings& settings, Scheduler& scheduler,
                          QObject* parent = nullptr);
    ~FocusReaderController() override;

    LoadId showLoading(const std::optional<QString>& sourceURL, const QString& message);
    void show(const std::optional<QString>& title, const QString& content, const std::optional<QString>& sourceURL,
              const std::optional<QString>& contentId);
    void contentLoaded(const std::optional<QString>& title, const QString& content,
                       const std::optional<QString>& contentId, LoadId load);
    void showError(const QString& message, LoadId load);
    // Ends `load` with nothing to show: the reader closes and forgets it. True when the reader
    // was still showing it; false when the user had closed it or opened another text.
    bool abandonLoad(LoadId load);
    Q_INVOKABLE void close();
    void reset();

    bool isShowing() const { return m_isShowing; }
    bool isLoading() const { return m_isLoading; }
    QString loadingMessage() const { return m_loadingMessage; }
    void setLoadingMessage(const QString& message);
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> title() const { return m_title; }
    QString content() const { return m_content; }
    std::optional<QString> sourceURL() const { return m_sourceURL; }
    std::optional<QString> contentId() const { return m_contentId; }

    QString errorOrEmpty() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    QString titleOrEmpty() const { return m_title.value_or(QString()); }
    QString sourceURLOrEmpty() const { return m_sourceURL.value_or(QString()); }
    QString contentIdOrEmpty() const { return m_contentId.value_or(QString()); }

signals:
    void isShowingChanged();
    void isLoadingChanged();
    void loadingMessageChanged();
    void errorChanged();
    void titleChanged();
    void contentChanged();
    void sourceURLChanged();
    void contentIdChanged();

private:
    void createWindow();
    void installEscapeMonitors();
    void removeEscapeMonitors();
    // Escape closes what lies on top of the text first, one piece per press, and then the reader.
    void escape();
    bool isEscape(const KeyEvent& event) const;

    template <typename T>
    void assign(T FocusReaderController::*field, T value, void (FocusReaderController::*changed)());

    ReaderWindows& m_windows;
    KeyEventMonitor& m_keys;
    AppSettings& m_settings;
    Scheduler& m_scheduler;

    bool m_isShowing = false;
    bool m_isLoading = false;
    QString m_loadingMessage = QStringLiteral("Preparing your reading...");
    std::optional<QString> m_error;
    std::optional<QString> m_title;
    QString m_content;
    std::optional<QString> m_sourceURL;
    std::optional<QString> m_contentId;

    std::unique_ptr<ReaderWindow> m_window;
    std::optional<KeyEventMonitor::Token> m_escapeMonitorLocal;
    std::optional<KeyEventMonitor::Token> m_escapeMonitorGlobal;
    LoadId m_load = 0;
};
