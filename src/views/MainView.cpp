#include "views/MainView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QStringDecoder>

#include "foundation/Log.h"
#include "models/AppSettings.h"
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/AccessibilityService.h"
#include "services/AudioPlayerService.h"
#include "services/AuthService.h"
#include "services/ContentStore.h"
#include "services/InstantTTSService.h"

namespace {

const QString tag = QStringLiteral("MainView");

// The scheme as the user wrote it: QUrl lower-cases it, and "HTTP://…" is text to read.
bool startsWithWebScheme(const QString& text)
{
    return text.startsWith(QLatin1String("http:")) || text.startsWith(QLatin1String("https:"));
}

} // namespace

MainView::MainView(QObject* parent) : QObject(parent) {}

MainView::~MainView()
{
    if (m_dictationPastesInFlight > 0)
        qApp->removeEventFilter(this);
}

MainView::PasteDecision MainView::decidePastedText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (startsWithWebScheme(trimmed) && QUrl(trimmed, QUrl::StrictMode).isValid())
        return {PasteAction::Save, trimmed};
    return {PasteAction::Read, trimmed};
}

std::optional<QString> MainView::webAddressOfURLItem(const QUrl& url)
{
    // A file manager's copy is a URL item too; only pages on the web can be fetched.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QString> MainView::decodePlainText(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void MainView::componentComplete()
{
    start();
}

void MainView::setAuth(AuthService* auth)
{
    if (m_auth == auth)
        return;
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (m_auth) {
        // Queued: the settings switch to the new user after the session announces it.
        connect(m_auth, &AuthService::isReadyChanged, this,
                [this] { if (m_auth) handleAuthReadyChange(m_auth->isReady()); }, Qt::QueuedConnection);
        connect(m_auth, &AuthService::isLoggedInChanged, this,
                [this] { if (m_auth) handleLoginStateChange(m_auth->isLoggedIn()); }, Qt::QueuedConnection);
    }
    emit collaboratorsChanged();
    if (m_started)
        start();
}

void MainView::setAccessibility(AccessibilityService* accessibility)
{
    if (m_accessibility == accessibility)
        return;
    disconnect(m_pastedConnection);
    m_accessibility = accessibility;
    if (m_accessibility)
        m_pastedConnection = connect(m_accessibility, &AccessibilityService::textPasted, this, &MainView::dictationPasted);
    emit collaboratorsChanged();
}

void MainView::start()
{
    m_started = true;
    if (!m_auth)
        return;
    m_isReady = m_auth->isReady();
    m_isLoggedIn = m_auth->isLoggedIn();
    appear();
    route();
}

MainView::Screen MainView::routedScreen() const
{
    if (!m_isReady)
        return Screen::Splash;
    if (!m_isLoggedIn)
        return Screen::SignIn;
    return m_showingOnboarding ? Screen::Onboarding : Screen::MainLayout;
}

// A new screen comes on with the appearance handlers; they agree with the change handlers, so
// running them again settles on the same screen.
void MainView::route()
{
    const Screen next = routedScreen();
    if (next == m_screen)
        return;
    m_screen = next;
    appear();
    if (m_screen == routedScreen())
        emit screenChanged();
}

void MainView::appear()
{
    setShowingOnboarding(m_isLoggedIn && m_settings && !m_settings->hasCompletedOnboarding());
    if (m_isLoggedIn && m_isReady)
        loadContent();
}

void MainView::handleAuthReadyChange(bool isReady)
{
    m_isReady = isReady;
    if (isReady && m_isLoggedIn)
        loadContent();
    route();
}

void MainView::handleLoginStateChange(bool isLoggedIn)
{
    m_isLoggedIn = isLoggedIn;
    if (isLoggedIn) {
        setShowingOnboarding(m_settings && !m_settings->hasCompletedOnboarding());
        loadContent();
    } else {
        setShowingSettings(false);
        setShowingOnboarding(false);
        if (m_settings)
            m_settings->setHasCompletedOnboarding(false);
        if (m_store)
            m_store->reset();
    }
    route();
}

void MainView::completeOnboarding()
{
    if (m_settings)
        m_settings->setHasCompletedOnboarding(true);
    setShowingOnboarding(false);
}

void MainView::setShowingOnboarding(bool showing)
{
    if (m_showingOnboarding == showing)
        return;
    m_showingOnboarding = showing;
    emit showingOnboardingChanged();
    route();
}

void MainView::setShowingSettings(bool showing)
{
    if (m_showingSettings == showing)
        return;
    m_showingSettings = showing;
    emit showingSettingsChanged();
}

void MainView::setShowLibrary(bool show)
{
    if (m_showLibrary == show)
        return;
    m_showLibrary = show;
    emit showLibraryChanged();
}

void MainView::setCurrentView(SidebarTab tab)
{
    if (m_currentView == tab)
        return;
    m_currentView = tab;
    emit currentViewChanged();
}

void MainView::clearError()
{
    setErrorMessage(std::nullopt);
}

void MainView::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

// The store runs its first load once per sign-in and skips the later calls.
void MainView::loadContent()
{
    if (m_store)
        m_store->loadInitialData();
}

// The paste shortcut a dictation sends lands here when the window is in front; the transcript
// is already where the user wanted it and must not be saved or read as well.
void MainView::dictationPasted()
{
    if (m_dictationPastesInFlight++ == 0)
        qApp->installEventFilter(this);
    Scheduler::shared().cancel(m_dictationPasteTimeout);
    // Pastes sent to another window never come back here.
    m_dictationPasteTimeout = Scheduler::shared().schedule(dictationPasteWindowMs, this, [this] {
        m_dictationPastesInFlight = 1;
        endDictationPaste();
    });
}

void MainView::endDictationPaste()
{
    if (m_dictationPastesInFlight == 0 || --m_dictationPastesInFlight > 0)
        return;
    Scheduler::shared().cancel(m_dictationPasteTimeout);
    qApp->removeEventFilter(this);
}

bool MainView::eventFilter(QObject* watched, QEvent* event)
{
    // Once per key: the window passes each key on to its items, which this filter sees too.
    if (event->type() == QEvent::KeyRelease && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_V && !key->isAutoRepeat())
            endDictationPaste();
    }
    return QObject::eventFilter(watched, event);
}

void MainView::handlePaste()
{
    if (m_dictationPastesInFlight > 0)
        return;
    // A silent clipboard owner costs Qt's own time limit and then gives nothing.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    if (data->hasUrls()) {
        handlePastedURLItem(data->urls().value(0));
        return;
    }
    handlePastedTextItem(data->data(QStringLiteral("text/plain")));
}

void MainView::handlePastedURLItem(const QUrl& url)
{
    if (const std::optional<QString> address = webAddressOfURLItem(url))
        saveURLToLibrary(*address, SavedPage::Kept);
}

void MainView::handlePastedTextItem(const QByteArray& bytes)
{
    if (const std::optional<QString> text = decodePlainText(bytes))
        handlePastedText(*text);
}

void MainView::handlePastedText(const QString& text)
{
    handlePastedText(text, SavedPage::Kept);
}

void MainView::readPastedText(const QString& text)
{
    handlePastedText(text, SavedPage::Read);
}

void MainView::handlePastedText(const QString& text, SavedPage savedPage)
{
    const PasteDecision decision = decidePastedText(text);
    if (decision.action == PasteAction::Save)
        saveURLToLibrary(decision.text, savedPage);
    else if (decision.action == PasteAction::Read)
        speak(decision.text);
}

QCoro::Task<> MainView::saveURLToLibrary(QString url, SavedPage savedPage)
{
    if (!m_api)
        co_return;
    QPointer<MainView> self(this);
    QPointer<ContentStore> store = m_store;
    try {
        const ContentItem item = co_await m_api->fetchURLContent(url);
        // The library shows the new item at once rather than at its next load.
        if (store)
            store->addContent(item);
        if (self && savedPage == SavedPage::Read)
            readContent(item);
    } catch (const APIError& error) {
        if (self)
            setErrorMessage(error.text());
    }
}

void MainView::readContent(const ContentItem& item)
{
    playExistingAudioOrSpeak(item);
}

QCoro::Task<> MainView::playExistingAudioOrSpeak(ContentItem item)
{
    QPointer<MainView> self(this);
    QPointer<AudioPlayerService> player = m_audioPlayer;
    if (m_api) {
        try {
            const QList<AudioItem> audio = co_await m_api->fetchAudioList(item.id);
            for (const AudioItem& entry : audio) {
                if (entry.status == QLatin1String("completed")) {
                    if (player)
                        co_await player->play(entry.id, true);
                    co_return;
                }
            }
        } catch (const APIError& error) {
            Log::line(tag, QStringLiteral("Failed to check for existing audio: ") + error.debugDescription());
        }
    }
    if (!self)
        co_return;
    // An item whose clean text came back empty is read from its raw text.
    speak(item.text().value_or(QString()));
}

void MainView::speak(const QString& text)
{
    if (m_instantTTS)
        m_instantTTS->speak(text);
}
