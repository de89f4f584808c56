#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <array>
#include <optional>
#include <qcorotask.h>
#include <utility>

#include "foundation/Scheduler.h"
#include "models/ContentItem.h"
#include "models/AppSettings.h"
#include "models/RawValue.h"
#include "services/APIService.h"
#include "services/AccessibilityService.h"
#include "services/AudioPlayerService.h"
#include "services/AuthService.h"
#include "services/ContentStore.h"
#include "services/InstantTTSService.h"


// The main window's root: which screen shows (splash, sign-in, onboarding or the main layout),
// the window-wide view state the pages share, the window's paste command and the one way every
// page listens to a library item.
//
// The session's changes are handled on a later turn of the event loop: the session announces a
// new sign-in state before it tells the settings whose user is in force, and the onboarding flag
// must be read and written for the user in force afterwards. The screen is decided from the
// handled state alone, so a user due for the onboarding never gets a frame of the layout.
class MainView : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(MainViewModel)
    Q_PROPERTY(AuthService* auth READ auth WRITE setAuth NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(AppSettings* settings READ settings WRITE setSettings NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(ContentStore* store READ store WRITE setStore NOTIFY collaboratorsChanged)
    Q_PROPERTY(APIService* api READ api WRITE setApi NOTIFY collaboratorsChanged)
    Q_PROPERTY(AudioPlayerService* audioPlayer READ audioPlayer WRITE setAudioPlayer NOTIFY collaboratorsChanged)
    Q_PROPERTY(InstantTTSService* instantTTS READ instantTTS WRITE setInstantTTS NOTIFY collaboratorsChanged)
    Q_PROPERTY(AccessibilityService* accessibility READ accessibility WRITE setAccessibility NOTIFY collaboratorsChanged)
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(bool showingOnboarding READ showingOnboarding NOTIFY showingOnboardingChanged)
    Q_PROPERTY(bool showingSettings READ showingSettings WRITE setShowingSettings NOTIFY showingSettingsChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageOrEmpty NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showingError READ showingError NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showLibrary READ showLibrary WRITE setShowLibrary NOTIFY showLibraryChanged)
    Q_PROPERTY(SidebarTab currentView READ currentView WRITE setCurrentView NOTIFY currentViewChanged)

public:
    enum class Screen { Splash, SignIn, Onboarding, MainLayout };
    Q_ENUM(Screen)
    // The main window's six pages, in the sidebar's order.
    enum class SidebarTab { Home, Dictation, Saved, Library, Digests, Podcasts };
    Q_ENUM(SidebarTab)

    // What the paste command does with a pasted text.
    enum class PasteAction { Nothing, Save, Read };
    struct PasteDecision {
        PasteAction action = PasteAction::Nothing;
        QString text; // the address to save or the text to read
        friend bool operator==(const PasteDecision&, const PasteDecision&) = default;
    };

    // A dictation's own paste reaches the window within this time, or it went elsewhere.
    static constexpr int dictationPasteWindowMs = 1000;

    explicit MainView(QObject* parent = nullptr);
    ~MainView() override;

    // The decisions of the paste command, apart from the clipboard and the services.
    static PasteDecision decidePastedText(const QString& text);
    // A pasted address item is saved only when it is a web address.
    static std::optional<QString> webAddressOfURLItem(const QUrl& url);
    // Text/plain as strict UTF-8; nothing for bytes that are not.
    static std::optional<QString> decodePlainText(const QByteArray& bytes);

    void classBegin() override {}
    void componentComplete() override;

    AuthService* auth() const { return m_auth; }
    void setAuth(AuthService* auth);
    AppSettings* settings() const { return m_settings; }
    void setSettings(AppSettings* settings) { setCollaborator(m_settings, settings); }
    ContentStore* store() const { return m_store; }
    void setStore(ContentStore* store) { setCollaborator(m_store, store); }
    APIService* api() const { return m_api; }
    void setApi(APIService* api) { setCollaborator(m_api, api); }
    AudioPlayerService* audioPlayer() const { return m_audioPlayer; }
    void setAudioPlayer(AudioPlayerService* player) { setCollaborator(m_audioPlayer, player); }
    InstantTTSService* instantTTS() const { return m_instantTTS; }
    void setInstantTTS(InstantTTSService* tts) { setCollaborator(m_instantTTS, tts); }
    AccessibilityService* accessibility() const { return m_accessibility; }
    void setAccessibility(AccessibilityService* accessibility);

    Screen screen() const { return m_screen; }
    bool showingOnboarding() const { return m_showingOnboarding; }
    bool showingSettings() const { return m_showingSettings; }
    void setShowingSettings(bool showing);
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString errorMessageOrEmpty() const { return m_errorMessage.value_or(QString()); }
    bool showingError() const { return m_errorMessage.has_value(); }
    bool showLibrary() const { return m_showLibrary; }
    void setShowLibrary(bool show);
    SidebarTab currentView() const { return m_currentView; }
    void setCurrentView(SidebarTab tab);

    // The onboarding's completion.
    Q_INVOKABLE void completeOnboarding();
    // The alert's OK.
    Q_INVOKABLE void clearError();
    // The window's paste command: reads the clipboard and saves or reads aloud what it holds.
    Q_INVOKABLE void handlePaste();
    void handlePastedURLItem(const QUrl& url);
    void handlePastedTextItem(const QByteArray& bytes);
    void handlePastedText(const QString& text);
    // "Paste and Read": the paste command's choice for a text, except that a saved page is read
    // aloud too, as the command's name promises.
    void readPastedText(const QString& text);
    // The pages' listen: the item's finished audio, else its text read aloud. Returns at once.
    void readContent(const ContentItem& item);

signals:
    void collaboratorsChanged();
    void screenChanged();
    void showingOnboardingChanged();
    void showingSettingsChanged();
    void errorMessageChanged();
    void showLibraryChanged();
    void currentViewChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename T>
    void setCollaborator(QPointer<T>& member, T* value)
    {
        if (member == value)
            return;
        member = value;
        emit collaboratorsChanged();
    }

    void start();
    Screen routedScreen() const;
    void route();
    void appear();
    void handleAuthReadyChange(bool isReady);
    void handleLoginStateChange(bool isLoggedIn);
    void setShowingOnboarding(bool showing);
    void setErrorMessage(std::optional<QString> message);
    void loadContent();
    void dictationPasted();
    void endDictationPaste();
    // What becomes of a page the paste command saves.
    enum class SavedPage { Kept, Read };
    void handlePastedText(const QString& text, SavedPage savedPage);
    QCoro::Task<> saveURLToLibrary(QString url, SavedPage savedPage);
    QCoro::Task<> playExistingAudioOrSpeak(ContentItem item);
    void speak(const QString& text);

    QPointer<AuthService> m_auth;
    QPointer<AppSettings> m_settings;
    QPointer<ContentStore> m_store;
    QPointer<APIService> m_api;
    QPointer<AudioPlayerService> m_audioPlayer;
    QPointer<InstantTTSService> m_instantTTS;
    QPointer<AccessibilityService> m_accessibility;
    QMetaObject::Connection m_pastedConnection;

    bool m_started = false;
    // The session as last handled.
    bool m_isReady = false;
    bool m_isLoggedIn = false;
    Screen m_screen = Screen::Splash;
    bool m_showingOnboarding = false;
    bool m_showingSettings = false;
    std::optional<QString> m_errorMessage;
    bool m_showLibrary = true;
    SidebarTab m_currentView = SidebarTab::Home;
    // The program's own pastes on their way to the window in front.
    int m_dictationPastesInFlight = 0;
    Scheduler::TimerId m_dictationPasteTimeout = 0;
};

// A page's raw value is also its label in the sidebar.
template <>
struct RawValues<MainView::SidebarTab> {
    static constexpr std::array table{
        std::pair{MainView::SidebarTab::Home, "Home"},
        std::pair{MainView::SidebarTab::Dictation, "Dictation"},
        std::pair{MainView::SidebarTab::Saved, "Saved"},
        std::pair{MainView::SidebarTab::Library, "Library"},
        std::pair{MainView::SidebarTab::Digests, "Digests"},
        std::pair{MainView::SidebarTab::Podcasts, "Podcasts"},
    };
};
