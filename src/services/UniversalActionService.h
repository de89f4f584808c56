#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/AppContext.h"
#include "models/ContentItem.h"

class APIService;
class AppSettings;
class AuthService;
class ContentStore;
class FloatingHUDController;
class FocusReaderController;
class InstantTTSService;
class NotificationService;
class Pasteboard;
class Scheduler;
class SoundPlayer;

// What the user picks in the context overlay: read a text, the clipboard, an e-mail, an article or
// a PDF aloud; open an article or a PDF in the focus reader; save a selection, an article or a
// PDF; transcribe a YouTube video. Each action reports through the HUD, the reader, sounds and a
// notification. Actions may overlap; they then share `isProcessing` and `lastError`.
class UniversalActionService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(QString lastError READ lastErrorDescription NOTIFY lastErrorChanged)

public:
    struct Collaborators {
        APIService& api;
        InstantTTSService& readAloud;
        ContentStore& library;
        FloatingHUDController& hud;
        FocusReaderController& reader;
        NotificationService& notifications;
        SoundPlayer& sounds;
        Pasteboard& pasteboard;
        AppSettings& settings;
        Scheduler& scheduler;
        AuthService& auth;
    };

    static UniversalActionService& shared();
    explicit UniversalActionService(Collaborators collaborators, QObject* parent = nullptr);

    bool isProcessing() const { return m_isProcessing; }
    std::exception_ptr lastError() const { return m_lastError; }
    QString lastErrorDescription() const;

    QCoro::Task<> listenToText(QString text, std::optional<QString> source = std::nullopt);
    QCoro::Task<> readArticleInFocusMode(QUrl url);
    QCoro::Task<> listenToArticle(QUrl url);
    QCoro::Task<> readPDFInFocusMode(QString path);
    QCoro::Task<> listenToPDF(QString path);
    QCoro::Task<> listenToEmail(EmailContent email);
    QCoro::Task<> readClipboard();
    QCoro::Task<> transcribeYouTube(QUrl url);
    QCoro::Task<> saveSelection(QString text, std::optional<QString> title = std::nullopt);
    QCoro::Task<> saveArticle(QUrl url);
    QCoro::Task<> savePDF(QString path);
    void handleError(std::exception_ptr error);
    // Asks for the main window; the application fronts it.
    void bringMainWindowToFront();

    // The first sentence (its mark excluded, at most 100 characters), else the first 50
    // characters with "..." when more follow; empty for an empty text.
    static QString makeTitle(const QString& text);
    // What a failure says to the user and in the log.
    static QString describe(std::exception_ptr error);
    // The whole file, read off the main thread; UniversalActionError::pdfReadFailed when it
    // cannot be read.
    static QCoro::Task<QByteArray> readFile(QString path);

signals:
    void isProcessingChanged();
    void lastErrorChanged();
    void mainWindowRequested();

private:
    // Starts an action; the returned user is the one its result belongs to.
    QString begin();
    void end();
    void fail(std::exception_ptr error);
    QString currentUser() const;
    // The result may still be shown: the service lives and the same user is signed in.
    bool stillFor(const QString& user) const;
    // Ends an action whose result belongs to a user who is no longer signed in. Its progress
    // pill, when it still shows `generating`, goes: nothing it announced will come. (A failure
    // carries nothing of the user's and is reported as any other.)
    void dropForChangedUser(const QString& generating);
    // Ends a reader action whose user is no longer signed in: the reader leaves its loading or
    // would-be content screen for good, and, when it was still showing `load`, the main window
    // (the sign-in, or the new user's library) comes forward in its place.
    void leaveReader(quint64 load);
    // Lets the reader's first loading words stand for `delayMs`; false when the action is over
    // by then (the service is gone, or another user signed in and the reader has closed).
    QCoro::Task<bool> pauseForReader(QString user, quint64 load, qint64 delayMs);
    QCoro::Task<> autoSave(QString text, QString title, QString type, std::optional<QMap<QString, QString>> metadata,
                           QString savedLine, QString failedLine);
    QCoro::Task<> reloadLibrary();
    // Awaits `saving` for the user who asked: the item goes first into the library with "Glass",
    // a failure to the HUD; an item saved for a user who has since signed out is dropped.
    QCoro::Task<> saveToLibrary(QCoro::Task<ContentItem> saving, QString savedLine);
    // `load` is the reader's load id (FocusReaderController::LoadId).
    QCoro::Task<> openInReader(QCoro::Task<ContentItem> loading, QString user, quint64 load,
                               QString loadedLine, std::optional<QString> fallbackTitle, QString failedText);
    // The document at `path`, read off the main thread and uploaded into the library.
    static QCoro::Task<ContentItem> uploadPDFFile(APIService& api, QString path);
    // The item's text; throws noContentExtracted when it has none.
    static QString requireText(const ContentItem& item);
    void setProcessing(bool processing);
    void setLastError(std::exception_ptr error);

    Collaborators m_c;
    bool m_isProcessing = false;
    std::exception_ptr m_lastError;
};
