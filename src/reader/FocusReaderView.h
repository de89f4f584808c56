#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QUrl>
#include <QVariantList>
#include <functional>

#include "models/FocusReaderTheme.h"
#include "reader/ReaderArticle.h"
#include "reader/ReaderFade.h"
#include "reader/ReaderNotesModel.h"
#include "reader/ReaderParagraphModel.h"
#include "reader/ReaderScroll.h"

class AppSettings;
class FocusReaderController;
class InstantTTSService;
class NotesService;

// What one reader window shows and does: its paragraphs, statistics, theme colours and reading
// style, the flags of its toolbar and panels, and its actions. Each window has its own; the
// controller and the settings are shared.
class FocusReaderView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FocusReaderViewModel)
    QML_UNCREATABLE("Each reader window is given its view")
    Q_PROPERTY(FocusReaderController* controller READ controller CONSTANT)
    Q_PROPERTY(InstantTTSService* readAloud READ readAloud CONSTANT)
    Q_PROPERTY(ReaderParagraphModel* paragraphs READ paragraphs CONSTANT)
    Q_PROPERTY(ReaderArticle* article READ article CONSTANT)
    Q_PROPERTY(ReaderScroll* scroll READ scroll CONSTANT)
    Q_PROPERTY(QString statistics READ statistics NOTIFY contentChanged)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY sourceChanged)
    Q_PROPERTY(QUrl sourceLink READ sourceLink NOTIFY sourceChanged)
    Q_PROPERTY(QString theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(QStringList themes READ themes CONSTANT)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY themeChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY themeChanged)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor NOTIFY themeChanged)
    Q_PROPERTY(QColor selectionColor READ selectionColor NOTIFY themeChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY styleChanged)
    Q_PROPERTY(int fontSize READ fontSize NOTIFY styleChanged)
    Q_PROPERTY(int headingWeight READ headingWeight NOTIFY styleChanged)
    Q_PROPERTY(double lineDistance READ lineDistance NOTIFY styleChanged)
    Q_PROPERTY(int maxWidth READ maxWidth NOTIFY styleChanged)
    Q_PROPERTY(bool showToolbar READ showToolbar NOTIFY showToolbarChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(bool showNotes READ showNotes WRITE setShowNotes NOTIFY showNotesChanged)
    Q_PROPERTY(bool showAddNote READ showAddNote WRITE setShowAddNote NOTIFY showAddNoteChanged)
    Q_PROPERTY(bool showAIActions READ showAIActions WRITE setShowAIActions NOTIFY showAIActionsChanged)
    // Reading settings panel and loading screen.
    Q_PROPERTY(QString fontSizeLabel READ fontSizeLabel NOTIFY styleChanged)
    Q_PROPERTY(QVariantList fontOptions READ fontOptions CONSTANT)
    Q_PROPERTY(double lineSpacing READ lineSpacing NOTIFY styleChanged)
    Q_PROPERTY(int contentWidth READ contentWidth NOTIFY styleChanged)
    Q_PROPERTY(QString loadingHost READ loadingHost NOTIFY sourceChanged)
    Q_PROPERTY(ReaderNotesModel* notes READ notes CONSTANT)
    Q_PROPERTY(int notesCount READ notesCount NOTIFY notesChanged)
    Q_PROPERTY(QString noteContent READ noteContent WRITE setNoteContent NOTIFY noteContentChanged)
    Q_PROPERTY(bool canSaveNote READ canSaveNote NOTIFY noteContentChanged)
    Q_PROPERTY(bool noteSaveFailed READ noteSaveFailed NOTIFY noteSaveFailedChanged)
    // What fills the window, and how far each screen has faded in.
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(double contentOpacity READ contentOpacity NOTIFY contentOpacityChanged)
    Q_PROPERTY(double loadingOpacity READ loadingOpacity NOTIFY loadingOpacityChanged)
    Q_PROPERTY(double errorOpacity READ errorOpacity NOTIFY errorOpacityChanged)
    Q_PROPERTY(double coveredBottom READ coveredBottom NOTIFY coveredBottomChanged)

public:
    // The first of these that the controller's state calls for fills the window.
    enum class Screen { Loading, Error, Reading, Empty };
    Q_ENUM(Screen)

    static constexpr qint64 screenFadeMs = 300;
    static constexpr qint64 contentFadeMs = 500;
    static constexpr qint64 newTextFadeDelayMs = 100;
    // More text than a screen-high window shows at the usual sizes (UTF-16 units); at the
    // smallest sizes the bottom of the first screen comes a frame later.
    static constexpr qsizetype firstScreenCharacters = 12'000;
    static constexpr qsizetype restSliceCharacters = 20'000;

    FocusReaderView(FocusReaderController& controller, AppSettings& settings, InstantTTSService& readAloud,
                    NotesService& notesService, std::function<void()> onClose, QObject* parent = nullptr);

    FocusReaderController* controller() const { return &m_controller; }
    InstantTTSService* readAloud() const { return &m_readAloud; }
    ReaderParagraphModel* paragraphs() { return &m_paragraphs; }
    ReaderArticle* article() { return &m_article; }
    ReaderScroll* scroll() { return &m_scroll; }

    // "N words · M min read".
    QString statistics() const;
    // The source's host, or the whole source when it has none; empty when it is no address.
    QString sourceLabel() const;
    QUrl sourceLink() const;

    QString theme() const;
    QStringList themes() const;
    QColor backgroundColor() const;
    QColor textColor() const;
    QColor secondaryTextColor() const;
    QColor selectionColor() const;
    Q_INVOKABLE QColor themeBackground(const QString& theme) const;

    // The reading style, kept within bounds a window can draw whatever the stored values say.
    QString fontFamily() const;
    int fontSize() const;
    int headingWeight() const;
    // Space between the lines of a paragraph: (L - 1) x S.
    double lineDistance() const;
    // From one line of body text to the next.
    double lineHeight() const;
    int maxWidth() const;
    // The column's side margin in a region `width` wide: centred at `maxWidth`, never under 40.
    Q_INVOKABLE static double sideMargin(double width, int maxWidth);
    // Sets `distance` between the lines of every block of a paragraph's document.
    Q_INVOKABLE void applyLineDistance(QQuickTextDocument* document, double distance) const;
    // Makes the text stop `stop` answer screen readers as this view's article.
    Q_INVOKABLE void exposeArticle(QQuickItem* stop);

    bool showToolbar() const { return m_showToolbar; }
    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool show);
    bool showNotes() const { return m_showNotes; }
    void setShowNotes(bool show);
    bool showAddNote() const { return m_showAddNote; }
    void setShowAddNote(bool show);
    bool showAIActions() const { return m_showAIActions; }
    void setShowAIActions(bool show);
    // Closes the topmost of the AI actions menu, the Add Note card, the reading settings and the
    // notes panel; false when none shows (they are hidden while a text is fetched).
    bool closeTopmost();

    // The notes of the text being read: none when it has no library id.
    ReaderNotesModel* notes() { return &m_notes; }
    int notesCount() const { return int(m_notes.notes().size()); }
    QString noteContent() const { return m_noteContent; }
    void setNoteContent(const QString& content);
    bool canSaveNote() const { return !trimmedNote(m_noteContent).isEmpty(); }
    // The last Save could not write the note; cleared by an edit or by closing the card.
    bool noteSaveFailed() const { return m_noteSaveFailed; }
    // The draft without white space and line breaks at either end; inner breaks stay.
    static QString trimmedNote(const QString& draft);
    // Files the draft under the text's library item; only a note whose file was written is listed
    // and closes the card.
    Q_INVOKABLE void saveNote();
    Q_INVOKABLE void cancelAddNote();
    Q_INVOKABLE void deleteNote(const QString& id);

    Q_INVOKABLE void setTheme(const QString& theme);
    Q_INVOKABLE void toggleReadAloud();
    // The pointer entered (true) or left (false) the window.
    Q_INVOKABLE void pointerHovered(bool inside);
    Q_INVOKABLE void close();
    Q_INVOKABLE void openSource() const;

    // The reading settings panel: every change is stored at once, the stored value shown as is.
    QString fontSizeLabel() const;
    // Each offered typeface as {name, fontName}, in the order offered.
    QVariantList fontOptions() const;
    double lineSpacing() const;
    int contentWidth() const;
    Q_INVOKABLE QString themeName(const QString& theme) const;
    Q_INVOKABLE void decreaseFontSize();
    Q_INVOKABLE void increaseFontSize();
    Q_INVOKABLE void chooseFont(const QString& fontName);
    Q_INVOKABLE void setLineSpacing(double spacing);
    Q_INVOKABLE void setContentWidth(double width);
    // The host the text is being fetched from; empty when the source is no address with a host.
    QString loadingHost() const;

    Screen screen() const { return m_screen; }
    double contentOpacity() const { return m_contentFade.value(); }
    double loadingOpacity() const { return m_loadingFade.value(); }
    double errorOpacity() const { return m_errorFade.value(); }
    // The height at the window's bottom that a panel floating over it hides; the reader's own
    // content keeps above it.
    double coveredBottom() const { return m_coveredBottom; }
    void setCoveredBottom(double height);
    // The window has put a frame on screen: the fades asked for until then start, and the rows
    // beyond the text's first screen, held back so that the first frames do not wait for them,
    // are added now, a slice at a time.
    void frameShown();
    bool hasShownFrame() const { return !m_contentFade.isHeld(); }

signals:
    void contentChanged();
    void sourceChanged();
    void themeChanged();
    void styleChanged();
    void showToolbarChanged();
    void showSettingsChanged();
    void showNotesChanged();
    void showAddNoteChanged();
    void showAIActionsChanged();
    void notesChanged();
    void noteContentChanged();
    void noteSaveFailedChanged();
    void screenChanged();
    void contentOpacityChanged();
    void loadingOpacityChanged();
    void errorOpacityChanged();
    void coveredBottomChanged();

private:
    FocusReaderTheme storedTheme() const;
    void setFlag(bool FocusReaderView::*flag, bool value, void (FocusReaderView::*changed)());
    void refreshNotes();
    Screen screenForState() const;
    ReaderFade* fadeOf(Screen screen);
    // Cross-fades from the screen shown to the one the controller's state calls for.
    void showScreen();
    void contentReplaced();
    void readRestSlice();

    FocusReaderController& m_controller;
    AppSettings& m_settings;
    InstantTTSService& m_readAloud;
    NotesService& m_notesService;
    std::function<void()> m_onClose;
    ReaderParagraphModel m_paragraphs;
    ReaderArticle m_article{m_controller, m_paragraphs};
    // The rows beyond the first screen are being read, a slice per turn of the event loop.
    bool m_readingRest = false;
    bool m_showToolbar = true;
    bool m_showSettings = false;
    bool m_showNotes = false;
    bool m_showAddNote = false;
    bool m_showAIActions = false;
    ReaderNotesModel m_notes;
    QString m_noteContent;
    bool m_noteSaveFailed = false;
    Screen m_screen;
    ReaderFade m_contentFade;
    ReaderFade m_loadingFade;
    ReaderFade m_errorFade;
    ReaderScroll m_scroll;
    double m_coveredBottom = 0;
};
