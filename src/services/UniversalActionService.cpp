/*
 * Runs the context actions as QCoro coroutines over the API client, the read-aloud service, the
 * focus reader and the HUD. An action that waits for the network notes the signed-in user with
 * begin(), awaits its work, and shows the result after stillFor() finds the same user; end() or
 * fail() then closes it. Because the service may be destroyed during an await, a QPointer is
 * tested, here or in the awaited helper, before members are touched again. Failures of listening,
 * transcribing and saving go through handleError() to the HUD, those of the reader actions to the
 * reader itself.
 */
#include "services/UniversalActionService.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "foundation/Log.h"
#include "foundation/OffMainThread.h"
#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "models/AppSettings.h"
#include "models/VoiceSettings.h"
#include "panels/FloatingHUDController.h"
#include "platform/Pasteboard.h"
#include "platform/SoundPlayer.h"
#include "reader/FocusReaderController.h"
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/ContentStore.h"
#include "services/InstantTTSService.h"
#include "services/NotificationService.h"
#include "services/UniversalActionError.h"

namespace {
void log(const QString& message) { Log::line(QStringLiteral("UniversalAction"), message); }

// For log lines only: the reader is given a missing title as missing.
QString orUntitled(const std::optional<QString>& title) { return title.value_or(QStringLiteral("Untitled")); }

const QString glass = QStringLiteral("Glass");
const QString articleFailed =
    QStringLiteral("Couldn't load this article. The page might not be accessible or doesn't contain readable text.");
const QString pdfFailed = QStringLiteral("Couldn't process this PDF. The file might be corrupted or protected.");
} // namespace

UniversalActionService::UniversalActionService(Collaborators collaborators, QObject* parent)
    : QObject(parent), m_c(collaborators)
{
}

QString UniversalActionService::describe(std::exception_ptr error)
{
    // std::rethrow_exception must not be given a null pointer; no error reads as an empty text.
    if (!error)
        return {};
    // An exception_ptr shows its type only by being rethrown. The first matching handler is taken,
    // so the particular types stand before std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.text();
    } catch (const UniversalActionError& actionError) {
        return actionError.description();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString UniversalActionService::lastErrorDescription() const { return describe(m_lastError); }

// Nobody signed in gives an empty id, so an action begun and finished while signed out counts as
// the same user's.
QString UniversalActionService::currentUser() const
{
    const std::optional<AuthUser> user = m_c.auth.user();
    return user ? user->id : QString();
}

// The id must be taken before the action's first await; taken later, it could already be the next
// user's, and stillFor() would let the wrong result through.
QString UniversalActionService::begin()
{
    setProcessing(true);
    setLastError(nullptr);
    return currentUser();
}

void UniversalActionService::end() { setProcessing(false); }

void UniversalActionService::fail(std::exception_ptr error)
{
    setProcessing(false);
    setLastError(error);
}

bool UniversalActionService::stillFor(const QString& user) const { return currentUser() == user; }

// Overlapping actions share the pill, so its text is compared first: one that meanwhile reads
// "Transcribing video..." for another action stays up.
void UniversalActionService::dropForChangedUser(const QString& generating)
{
    log(QStringLiteral("Signed-in user changed: result dropped"));
    end();
    const FloatingHUDController::HUDState shown = m_c.hud.state();
    if (shown.kind == FloatingHUDController::HUDState::Kind::Generating && shown.message == generating)
        m_c.hud.hide();
}

void UniversalActionService::leaveReader(quint64 load)
{
    log(QStringLiteral("Signed-in user changed: the reader closes"));
    end();
    if (m_c.reader.abandonLoad(load))
        bringMainWindowToFront();
}

// A plain flag, not a count: when two actions overlap, the first to end sets it to false, and the
// second end() changes and emits nothing.
void UniversalActionService::setProcessing(bool processing)
{
    if (m_isProcessing == processing)
        return;
    m_isProcessing = processing;
    emit isProcessingChanged();
}

void UniversalActionService::setLastError(std::exception_ptr error)
{
    // Clearing an absent error stays quiet, so begin() signals only after a failure. Errors are
    // not compared with each other: setting one always emits.
    if (!error && !m_lastError)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

// A missing text and an empty one count alike; whitespace alone passes. Call it inside an action's
// try block, so that the throw reaches that action's own error report.
QString UniversalActionService::requireText(const ContentItem& item)
{
    const QString text = item.text().value_or(QString());
    if (text.isEmpty())
        throw UniversalActionError::noContentExtracted();
    return text;
}

QCoro::Task<QByteArray> UniversalActionService::readFile(QString path)
{
    // A large document read on the main thread would freeze the HUD's animation. (Named, not a
    // temporary inside the co_await: g++ 12 destroys such a lambda's captures twice.)
    std::function<std::optional<QByteArray>()> reading = [path]() -> std::optional<QByteArray> {
        // Runs on another thread, so the path is held by value and a failure comes back as
        // nullopt, which the coroutine turns into the exception.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray bytes = file.readAll();
        // readAll() returns whatever it got, so error() is what tells a read that broke off from a
        // short or empty file.
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        return bytes;
    };
    const std::optional<QByteArray> data = co_await offMainThread(std::move(reading));
    if (!data)
        throw UniversalActionError::pdfReadFailed();
    co_return *data;
}

// Static, with the API passed in, so nothing of the service is used after the file has been read;
// the API object must outlive the upload.
QCoro::Task<ContentItem> UniversalActionService::uploadPDFFile(APIService& api, QString path)
{
    const QByteArray data = co_await readFile(path);
    co_return co_await api.uploadPDF(data, QFileInfo(path).fileName(), true);
}

// Paging goes back to the start before the load. No member is used after the await, so a caller
// that goes on must test its own pointer to the service.
QCoro::Task<> UniversalActionService::reloadLibrary()
{
    m_c.library.setContentOffset(0);
    m_c.library.setHasMoreContent(true);
    co_await m_c.library.loadContent(true);
}

// Callers do not await this: QCoro starts the task at once and it runs on beside the speech. A
// failed save is therefore caught and logged here, leaving lastError and the HUD as they were. The
// arguments are values because they are used after the caller's own variables may be gone.
QCoro::Task<> UniversalActionService::autoSave(QString text, QString title, QString type,
                                               std::optional<QMap<QString, QString>> metadata, QString savedLine,
                                               QString failedLine)
{
    QPointer<UniversalActionService> self(this);
    try {
        co_await m_c.api.saveTextContent(text, title, type, metadata);
    } catch (...) {
        log(failedLine + describe(std::current_exception()));
        co_return;
    }
    log(savedLine + title);
    // The save finishes without the service; the reload needs it.
    if (self)
        co_await reloadLibrary();
}

// No await lies between begin() and end(), so the returned user is not needed. Processing ends as
// soon as speak() returns, not when the speech is over.
QCoro::Task<> UniversalActionService::listenToText(QString text, std::optional<QString> source)
{
    if (text.isEmpty()) {
        log(QStringLiteral("Empty text, ignoring"));
        co_return;
    }
    begin();
    if (m_c.settings.autoSaveListened()) {
        std::optional<QMap<QString, QString>> metadata;
        if (source)
            metadata = QMap<QString, QString>{{QStringLiteral("source"), *source}};
        autoSave(text, makeTitle(text), QStringLiteral("listened"), metadata,
                 QStringLiteral("Auto-saved listened content: "), QStringLiteral("Auto-save failed: "));
    }
    m_c.readAloud.speak(text);
    end();
}

QCoro::Task<> UniversalActionService::listenToEmail(EmailContent email)
{
    begin();
    if (m_c.settings.autoSaveListened()) {
        const QString title = email.subject.isEmpty() ? QStringLiteral("Email from ") + email.sender : email.subject;
        autoSave(email.body, title, QStringLiteral("email"),
                 QMap<QString, QString>{{QStringLiteral("sender"), email.sender},
                                        {QStringLiteral("listened"), QStringLiteral("true")}},
                 QStringLiteral("Auto-saved email: "), QStringLiteral("Auto-save email failed: "));
    }
    // For sender "Ann" and subject "Lunch" the speech opens "Email from Ann.", then "Subject:
    // Lunch.", then the body. The auto-saved text is the body alone.
    m_c.readAloud.speak(QStringLiteral("Email from ") + email.sender + QStringLiteral(".\nSubject: ") + email.subject +
                        QStringLiteral(".\n\n") + email.body);
    end();
    co_return;
}

QCoro::Task<> UniversalActionService::readClipboard()
{
    const std::optional<QString> text = m_c.pasteboard.string();
    if (!text || text->isEmpty()) {
        log(QStringLiteral("No text in clipboard"));
        m_c.sounds.beep();
        co_return;
    }
    // No source is passed on, so an auto-saved clipboard text carries no metadata.
    co_await listenToText(*text);
}

QCoro::Task<> UniversalActionService::readArticleInFocusMode(QUrl url)
{
    const QString user = begin();
    // The id goes with the later content, error or closing call, so the reader can tell which
    // opening it belongs to.
    const FocusReaderController::LoadId load =
        m_c.reader.showLoading(url.toString(), QStringLiteral("Finding a quiet moment..."));
    if (!co_await pauseForReader(user, load, 200))
        co_return;
    m_c.reader.setLoadingMessage(QStringLiteral("Removing distractions..."));
    // The fetch starts here, after the pause, so a change of user during the pause causes no
    // request.
    co_await openInReader(m_c.api.fetchURLContent(url.toString()), user, load, QStringLiteral("Fetched article: "),
                          std::nullopt, articleFailed);
}

QCoro::Task<> UniversalActionService::listenToArticle(QUrl url)
{
    QPointer<UniversalActionService> self(this);
    const QString user = begin();
    const QString fetching = QStringLiteral("Fetching article...");
    m_c.hud.showGenerating(fetching);
    std::exception_ptr failure;
    try {
        const ContentItem item = co_await m_c.api.fetchURLContent(url.toString());
        if (!self)
            co_return;
        log(QStringLiteral("Listening to article: ") + orUntitled(item.title));
        // Checked before the user: a page without text is reported as a failure even when the user
        // has changed.
        const QString text = requireText(item);
        if (!stillFor(user))
            co_return dropForChangedUser(fetching);
        m_c.library.addContent(item);
        const QString generating = QStringLiteral("Generating audio...");
        m_c.hud.setGeneratingMessage(generating);
        // The pill may have been closed or taken over during the fetch; it is put up again only
        // while it still shows progress.
        if (m_c.hud.state().kind == FloatingHUDController::HUDState::Kind::Generating)
            m_c.hud.showGenerating(generating);
        m_c.readAloud.speak(text);
        end();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        handleError(failure);
}

QCoro::Task<> UniversalActionService::readPDFInFocusMode(QString path)
{
    const QString fileName = QFileInfo(path).fileName();
    const QString user = begin();
    const FocusReaderController::LoadId load =
        m_c.reader.showLoading(std::nullopt, QStringLiteral("Opening ") + fileName + QStringLiteral("..."));
    if (!co_await pauseForReader(user, load, 100))
        co_return;
    m_c.reader.setLoadingMessage(QStringLiteral("Processing PDF..."));
    // The file name serves as title when the item brings none: /docs/report.pdf opens as
    // "report.pdf".
    co_await openInReader(uploadPDFFile(m_c.api, path), user, load, QStringLiteral("Uploaded PDF: "), fileName,
                          pdfFailed);
}

// On false the caller must return without touching the service: either leaveReader() has ended the
// action, or there is no service left.
QCoro::Task<bool> UniversalActionService::pauseForReader(QString user, quint64 load, qint64 delayMs)
{
    QPointer<UniversalActionService> self(this);
    co_await m_c.scheduler.sleep(delayMs);
    if (!self)
        co_return false;
    if (!stillFor(user)) {
        leaveReader(load);
        co_return false;
    }
    co_return true;
}

// Waits for `loading`, keeps the item in the library and hands its text to the reader's load;
// a failure shows `failedText` there, and a result for a user who has changed meanwhile is dropped.
QCoro::Task<> UniversalActionService::openInReader(QCoro::Task<ContentItem> loading, QString user,
                                                   quint64 load, QString loadedLine,
                                                   std::optional<QString> fallbackTitle, QString failedText)
{
    QPointer<UniversalActionService> self(this);
    std::exception_ptr failure;
    try {
        const ContentItem item = co_await std::move(loading);
        if (!self)
            co_return;
        // A title that is present wins, even an empty one. Articles have no fallback, so theirs
        // may reach the reader as nullopt.
        const std::optional<QString> title = item.title ? item.title : fallbackTitle;
        log(loadedLine + orUntitled(title));
        const QString text = requireText(item);
        if (!stillFor(user))
            co_return leaveReader(load);
        m_c.library.addContent(item);
        m_c.reader.contentLoaded(title, text, item.id, load);
        end();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The error is recorded whoever is signed in now. For a changed user the reader closes instead
    // of showing the text, and the end() in leaveReader() finds processing already false.
    fail(failure);
    if (stillFor(user))
        m_c.reader.showError(failedText, load);
    else
        leaveReader(load);
}

QCoro::Task<> UniversalActionService::listenToPDF(QString path)
{
    QPointer<UniversalActionService> self(this);
    const QString user = begin();
    // The pill keeps this text through both the upload and the audio request, so
    // dropForChangedUser() can recognise it at the end.
    const QString processing = QStringLiteral("Processing PDF...");
    m_c.hud.showGenerating(processing);
    std::exception_ptr failure;
    try {
        const ContentItem item = co_await uploadPDFFile(m_c.api, path);
        if (!self)
            co_return;
        // Throws before the audio request, so a PDF without text asks for no speech.
        const QString text = requireText(item);
        // Read now: a change of the voice while the request runs reaches only later reads.
        const VoiceSettings voice = VoiceSettings::fromSettings(m_c.settings);
        const QString voiceId = m_c.settings.preferredVoiceId();
        // The whole document in one request, however long: it plays as one audio.
        const QUrl audio = co_await m_c.api.generateInstantTTS(text, voiceId, voice);
        if (!self)
            co_return;
        if (!stillFor(user))
            co_return dropForChangedUser(processing);
        m_c.readAloud.playAudio(audio);
        end();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        handleError(failure);
}

QCoro::Task<> UniversalActionService::transcribeYouTube(QUrl url)
{
    QPointer<UniversalActionService> self(this);
    const QString user = begin();
    const QString transcribing = QStringLiteral("Transcribing video...");
    m_c.hud.showGenerating(transcribing);
    // Declared outside the try block, which thus covers the transcription request alone.
    std::optional<YouTubeTranscriptionResult> result;
    try {
        result = co_await m_c.api.transcribeYouTube(url.toString(), true, std::nullopt);
    } catch (...) {
        if (self)
            handleError(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    if (!stillFor(user))
        co_return dropForChangedUser(transcribing);
    log(QStringLiteral("YouTube transcription complete: ") + result->title);
    // The HUD keeps "Transcribing video..." until its next read-aloud or dictation event or the
    // pill's close button: the notification and "Glass" tell the user that it has finished.
    co_await reloadLibrary();
    // The reload was a second await, so the service is tested again before its members are used.
    if (!self)
        co_return;
    end();
    m_c.notifications.sendNotification(
        QStringLiteral("Transcription Complete"),
        QStringLiteral("\"") + result->title + QStringLiteral("\" has been transcribed and saved to your library."),
        QStringLiteral("youtube-transcription-") + result->videoId);
    m_c.sounds.play(glass);
}

// The task passed in is already under way, since QCoro runs it to its first suspension when it is
// created. begin() follows in the same turn, so the user noted is the one who asked.
QCoro::Task<> UniversalActionService::saveToLibrary(QCoro::Task<ContentItem> saving, QString savedLine)
{
    QPointer<UniversalActionService> self(this);
    const QString user = begin();
    std::optional<ContentItem> item;
    try {
        item = co_await std::move(saving);
    } catch (...) {
        if (self)
            handleError(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    log(savedLine + orUntitled(item->title));
    // Saving puts up no pill, so there is none to take down: the action ends without a sound or a
    // library entry.
    if (!stillFor(user))
        co_return end();
    m_c.library.addContent(*item);
    end();
    m_c.sounds.play(glass);
}

// Not a coroutine itself: it hands back the task of saveToLibrary(). A given title is kept as it
// is, even an empty one.
QCoro::Task<> UniversalActionService::saveSelection(QString text, std::optional<QString> title)
{
    return saveToLibrary(m_c.api.saveTextContent(text, title.value_or(makeTitle(text)), QStringLiteral("text"),
                                                 std::nullopt),
                         QStringLiteral("Saved selection: "));
}

QCoro::Task<> UniversalActionService::saveArticle(QUrl url)
{
    return saveToLibrary(m_c.api.fetchURLContent(url.toString()), QStringLiteral("Saved article: "));
}

QCoro::Task<> UniversalActionService::savePDF(QString path)
{
    return saveToLibrary(uploadPDFFile(m_c.api, path), QStringLiteral("Saved PDF: "));
}

// Ends the action as well as reporting it, so callers need no end() of their own.
void UniversalActionService::handleError(std::exception_ptr error)
{
    const QString description = describe(error);
    log(QStringLiteral("Error: ") + description);
    fail(error);
    // Shown even when the panel was hidden, so that a failed save is not silent.
    m_c.hud.showActionError(description);
}

void UniversalActionService::bringMainWindowToFront() { emit mainWindowRequested(); }

QString UniversalActionService::makeTitle(const QString& text)
{
    const QString trimmed = Text::trimmedWhitespace(text);
    static const QString marks = QStringLiteral(".!?");
    // The first mark found decides: "Hi there! Bye" has it at index 8 and gives "Hi there".
    for (qsizetype at = 0; at < trimmed.size(); ++at) {
        if (marks.contains(trimmed.at(at)))
            return Text::prefix(trimmed.left(at), 100);
    }
    const QString start = Text::prefix(trimmed, 50);
    // Without a mark, 50 characters come back whole, while 51 become the first 50 and "...".
    return Text::characterCount(trimmed) > 50 ? start + QStringLiteral("...") : start;
}
