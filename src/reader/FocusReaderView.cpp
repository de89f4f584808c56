/*
 * Turns the state of the controller, settings and notes service into what one reader window shows,
 * and passes the window's actions back to them. Controller signals drive it: a new text refills
 * the paragraph model and restarts the fade, and each loading, error or text change recomputes the
 * screen. m_screen remembers the last screen shown, so that a cross-fade knows what is leaving.
 * The fades, and the text beyond the first screen, wait for frameShown(); from then on the rest is
 * read in slices through the event loop. Style getters bound the stored values, while the settings
 * panel's getters return them as stored.
 */
#include "reader/FocusReaderView.h"

#include <QTextLayout>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "models/AppSettings.h"
#include "models/ReaderFontOption.h"
#include "platform/UrlOpener.h"
#include "reader/FocusReaderController.h"
#include "reader/ReaderArticleAccessible.h"
#include "reader/ReaderFonts.h"
#include "reader/ReaderPalette.h"
#include "reader/ReaderParagraphs.h"
#include "services/InstantTTSService.h"
#include "services/NotesService.h"

// Initialisation follows the order of declaration in the class: m_controller must stand before
// m_screen, which screenForState() computes from it, and m_screen before the fades that take their
// start value from it. A first Loading or Error screen starts opaque; the content always starts at
// 0.
FocusReaderView::FocusReaderView(FocusReaderController& controller, AppSettings& settings, InstantTTSService& readAloud,
                                 NotesService& notesService, std::function<void()> onClose, QObject* parent)
    : QObject(parent), m_controller(controller), m_settings(settings), m_readAloud(readAloud),
      m_notesService(notesService), m_onClose(std::move(onClose)), m_screen(screenForState()),
      m_contentFade(Scheduler::shared(), 0.0, nullptr, true),
      m_loadingFade(Scheduler::shared(), m_screen == Screen::Loading ? 1.0 : 0.0, nullptr, true),
      m_errorFade(Scheduler::shared(), m_screen == Screen::Error ? 1.0 : 0.0, nullptr, true),
      m_scroll(Scheduler::shared(), [this] { return lineHeight(); })
{
    refreshNotes();
    connect(&notesService, &NotesService::notesChanged, this, &FocusReaderView::refreshNotes);
    connect(&controller, &FocusReaderController::contentIdChanged, this, &FocusReaderView::refreshNotes);
    m_paragraphs.setContentStart(controller.content(), firstScreenCharacters);
    connect(&controller, &FocusReaderController::contentChanged, this, [this] {
        // The model is refilled before the signal goes out, so that a listener finds the new
        // paragraphs. Only the start of the text is read here; readRestSlice() adds the rest.
        m_paragraphs.setContentStart(m_controller.content(), firstScreenCharacters);
        emit contentChanged();
        // Must run before showScreen(), while m_screen still names the old screen. With a text
        // already on the page this restarts its fade and showScreen() finds nothing to change;
        // coming from Loading it does nothing, and showScreen() fades the text in without the
        // extra delay.
        contentReplaced();
        showScreen();
    });
    connect(&controller, &FocusReaderController::isLoadingChanged, this, &FocusReaderView::showScreen);
    connect(&controller, &FocusReaderController::errorChanged, this, &FocusReaderView::showScreen);
    connect(&m_contentFade, &ReaderFade::valueChanged, this, &FocusReaderView::contentOpacityChanged);
    connect(&m_loadingFade, &ReaderFade::valueChanged, this, &FocusReaderView::loadingOpacityChanged);
    connect(&m_errorFade, &ReaderFade::valueChanged, this, &FocusReaderView::errorOpacityChanged);
    // A window opened on a text fades it in from transparent, from its first frame on screen.
    if (m_screen == Screen::Reading)
        m_contentFade.fadeTo(1.0, contentFadeMs, ReaderFade::Curve::EaseOut);
    connect(&controller, &FocusReaderController::sourceURLChanged, this, &FocusReaderView::sourceChanged);
    connect(&settings, &AppSettings::focusReaderThemeChanged, this, &FocusReaderView::themeChanged);
    // One signal serves all four settings because the values depend on each other: the heading
    // weight on family and size, the line distance on spacing and size.
    for (auto changed : {&AppSettings::focusReaderFontFamilyChanged, &AppSettings::focusReaderFontSizeChanged,
                         &AppSettings::focusReaderLineSpacingChanged, &AppSettings::focusReaderMaxWidthChanged})
        connect(&settings, changed, this, &FocusReaderView::styleChanged);
}

QString FocusReaderView::statistics() const
{
    // Counted on the controller's whole text, not on the paragraph model, which may hold only the
    // first screen so far.
    const qsizetype words = ReaderParagraphs::wordCount(m_controller.content());
    return Text::format("%lld", words) + QStringLiteral(" words \u00b7 ") +
           Text::format("%lld", ReaderParagraphs::readingMinutes(words)) + QStringLiteral(" min read");
}

QString FocusReaderView::sourceLabel() const
{
    const QUrl link = sourceLink();
    if (!link.isValid())
        return {};
    return link.host().isEmpty() ? m_controller.sourceURLOrEmpty() : link.host();
}

QUrl FocusReaderView::sourceLink() const
{
    const std::optional<QString> source = m_controller.sourceURL();
    if (!source || source->isEmpty())
        return {};
    // Strict mode refuses what tolerant parsing would repair, such as a space in the path. A
    // refused source comes back as an empty QUrl, which sourceLabel() and openSource() both take
    // as no link.
    const QUrl url(*source, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

FocusReaderTheme FocusReaderView::storedTheme() const
{
    return m_settings.focusReaderTheme();
}

QString FocusReaderView::theme() const
{
    return rawValue(storedTheme());
}

QStringList FocusReaderView::themes() const
{
    QStringList names;
    for (const auto& [theme, name] : RawValues<FocusReaderTheme>::table)
        names.append(QString::fromLatin1(name));
    return names;
}

QColor FocusReaderView::backgroundColor() const { return ReaderPalette::backgroundColor(storedTheme()); }
QColor FocusReaderView::textColor() const { return ReaderPalette::textColor(storedTheme()); }
QColor FocusReaderView::secondaryTextColor() const { return ReaderPalette::secondaryTextColor(storedTheme()); }
QColor FocusReaderView::selectionColor() const { return ReaderPalette::selectionAccentColor(storedTheme()); }

QColor FocusReaderView::themeBackground(const QString& theme) const
{
    // An unknown name is previewed as Light, whereas setTheme() ignores it and keeps the stored
    // theme.
    return ReaderPalette::backgroundColor(fromRawValue<FocusReaderTheme>(theme).value_or(FocusReaderTheme::Light));
}

QString FocusReaderView::fontFamily() const
{
    return m_settings.focusReaderFontFamily();
}

int FocusReaderView::fontSize() const
{
    // Only the drawn size is bounded: a stored 200 is drawn at 72, while fontSizeLabel() still
    // reads "200pt".
    return std::clamp(m_settings.focusReaderFontSize(), 8, 72);
}

int FocusReaderView::headingWeight() const
{
    return ReaderFonts::headingWeight(fontFamily(), fontSize() + 4);
}

double FocusReaderView::lineDistance() const
{
    const double spacing = m_settings.focusReaderLineSpacing();
    // NaN and infinities fail both comparisons and end at the low bound.
    const double factor = spacing >= 1.0 ? std::min(spacing, 3.0) : 1.0;
    // Only the extra space counts: spacing 1.5 at size 20 gives 0.5 x 20 = 10, and spacing 1.0
    // gives 0.
    return (factor - 1.0) * fontSize();
}

int FocusReaderView::maxWidth() const
{
    return std::clamp(m_settings.focusReaderMaxWidth(), 300, 2000);
}

double FocusReaderView::sideMargin(double width, int maxWidth)
{
    // In a width of 1000 a column of 700 gets (1000 - 700) / 2 = 150 on each side; in a width of
    // 600 the half difference is -50, so 40 holds and the column becomes narrower than its
    // maximum.
    return std::max(40.0, (width - maxWidth) * 0.5);
}

// Laid out as the paragraphs are (design metrics, as Qt Quick sets its text), so that a line
// step is one line of the text on the screen.
double FocusReaderView::lineHeight() const
{
    QFont font(fontFamily());
    font.setPixelSize(fontSize());
    QTextDocument document;
    document.setUseDesignMetrics(true);
    document.setDefaultFont(font);
    // U+2028 breaks the line inside one block, so the sample has two lines of the same paragraph.
    // A newline would start a second block, and the first block's layout would hold one line only.
    document.setPlainText(QStringLiteral("A\u2028A"));
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(lineDistance(), QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    // Called for its effect: asking for the size makes the document lay itself out, and the lines
    // read below exist only after that.
    document.size();
    const QTextLayout* layout = document.begin().layout();
    // The distance between the tops of the two lines covers the font's own height and the added
    // spacing. Should the layout hold fewer than two lines, pixel size plus spacing stands in,
    // such as 20 + 10 = 30.
    return layout->lineCount() > 1 ? layout->lineAt(1).y() - layout->lineAt(0).y() : font.pixelSize() + lineDistance();
}

void FocusReaderView::exposeArticle(QQuickItem* stop)
{
    ReaderArticleAccessible::expose(stop, this);
}

void FocusReaderView::applyLineDistance(QQuickTextDocument* document, double distance) const
{
    if (!document || !document->textDocument())
        return;
    // Changing the format relays the document out, which must not happen again for nothing.
    QTextDocument* text = document->textDocument();
    // Stays true only if every block already has this type and distance; the first that differs
    // ends the loop and the whole document is formatted. The exact comparison of doubles suits a
    // value that an earlier call stored unchanged.
    bool applied = true;
    for (QTextBlock block = text->begin(); applied && block.isValid(); block = block.next()) {
        const QTextBlockFormat current = block.blockFormat();
        applied = current.lineHeightType() == QTextBlockFormat::LineDistanceHeight && current.lineHeight() == distance;
    }
    if (applied)
        return;
    QTextCursor cursor(text);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(distance, QTextBlockFormat::LineDistanceHeight);
    // Merging sets the line height alone and leaves the blocks' other format properties as they
    // are.
    cursor.mergeBlockFormat(format);
}

// The shared setter of the bool properties. It signals only a real change, so a binding that
// writes the same value back causes no further round, and it stores the value first, so that a
// listener reads the new one.
void FocusReaderView::setFlag(bool FocusReaderView::*flag, bool value, void (FocusReaderView::*changed)())
{
    if (this->*flag == value)
        return;
    this->*flag = value;
    emit(this->*changed)();
}

void FocusReaderView::setShowSettings(bool show) { setFlag(&FocusReaderView::m_showSettings, show, &FocusReaderView::showSettingsChanged); }
void FocusReaderView::setShowNotes(bool show) { setFlag(&FocusReaderView::m_showNotes, show, &FocusReaderView::showNotesChanged); }
void FocusReaderView::setShowAddNote(bool show)
{
    // closeTopmost(), saveNote() and cancelAddNote() all hide the card through this setter, so an
    // old failure message cannot greet the next opening.
    if (!show)
        setFlag(&FocusReaderView::m_noteSaveFailed, false, &FocusReaderView::noteSaveFailedChanged);
    setFlag(&FocusReaderView::m_showAddNote, show, &FocusReaderView::showAddNoteChanged);
}
void FocusReaderView::setShowAIActions(bool show) { setFlag(&FocusReaderView::m_showAIActions, show, &FocusReaderView::showAIActionsChanged); }

bool FocusReaderView::closeTopmost()
{
    // The flags keep their values during a fetch, so a panel that was open is still open when the
    // text arrives.
    if (m_controller.isLoading())
        return false;
    // From the top down, as they are drawn.
    const std::pair<bool FocusReaderView::*, void (FocusReaderView::*)(bool)> pieces[] = {
        {&FocusReaderView::m_showAIActions, &FocusReaderView::setShowAIActions},
        {&FocusReaderView::m_showAddNote, &FocusReaderView::setShowAddNote},
        {&FocusReaderView::m_showSettings, &FocusReaderView::setShowSettings},
        {&FocusReaderView::m_showNotes, &FocusReaderView::setShowNotes},
    };
    // One piece per call: with settings and notes both open, the first call closes the settings,
    // the second the notes, and the third returns false. Going through the setters sends the
    // change signals and clears a failed save along with the card.
    for (const auto& [shown, setShown] : pieces) {
        if (this->*shown) {
            (this->*setShown)(false);
            return true;
        }
    }
    return false;
}

void FocusReaderView::refreshNotes()
{
    const std::optional<QString> contentId = m_controller.contentId();
    // The model is filled before notesChanged goes out, since notesCount() reads its number from
    // the model.
    m_notes.setNotes(contentId ? m_notesService.notesForContent(*contentId) : QList<Note>());
    emit notesChanged();
}

void FocusReaderView::setNoteContent(const QString& content)
{
    // Stands before the comparison, so that writing even the same draft again clears the failure.
    setFlag(&FocusReaderView::m_noteSaveFailed, false, &FocusReaderView::noteSaveFailedChanged);
    if (m_noteContent == content)
        return;
    m_noteContent = content;
    emit noteContentChanged();
}

QString FocusReaderView::trimmedNote(const QString& draft)
{
    return Text::trimmedWhitespace(draft);
}

void FocusReaderView::saveNote()
{
    // The same trimming as in canSaveNote(), so a draft of white space alone is neither offered
    // for saving nor saved.
    const QString content = trimmedNote(m_noteContent);
    if (content.isEmpty())
        return;
    Note note;
    note.id = Text::newUuidText();
    note.content = content;
    note.contentId = m_controller.contentId();
    note.contentTitle = m_controller.title();
    note.sourceURL = m_controller.sourceURL();
    note.createdAt = note.updatedAt = Scheduler::shared().now();
    // A note that is not on disk would vanish at the next start: keep the draft and say so.
    if (!m_notesService.saveNote(note)) {
        setFlag(&FocusReaderView::m_noteSaveFailed, true, &FocusReaderView::noteSaveFailedChanged);
        return;
    }
    // The lambda holds the service and its own copy of the note, not this view, so it does not
    // depend on the window still being open when it runs.
    Scheduler::shared().later(&m_notesService, [service = &m_notesService, note] { service->insertNote(note); });
    setNoteContent(QString());
    setShowAddNote(false);
}

void FocusReaderView::cancelAddNote()
{
    setNoteContent(QString());
    setShowAddNote(false);
}

void FocusReaderView::deleteNote(const QString& id)
{
    for (const Note& note : m_notes.notes()) {
        if (note.id == id) {
            // The loop must end with the deletion: a notesChanged from the service refills m_notes
            // through refreshNotes(), and the list being walked would change under it.
            m_notesService.deleteNote(note);
            return;
        }
    }
}

void FocusReaderView::setTheme(const QString& theme)
{
    if (const std::optional<FocusReaderTheme> chosen = fromRawValue<FocusReaderTheme>(theme))
        m_settings.setFocusReaderTheme(*chosen);
}

void FocusReaderView::toggleReadAloud()
{
    // Running speech is paused or resumed whatever text it was started with; the current text is
    // handed over only when nothing is being spoken.
    if (m_readAloud.isSpeaking())
        m_readAloud.togglePause();
    else
        m_readAloud.speak(m_controller.content());
}

void FocusReaderView::pointerHovered(bool inside)
{
    // An open settings or notes panel keeps the toolbar up after the pointer has left. The rule is
    // applied only on pointer events, so closing a panel does not by itself hide the toolbar.
    setFlag(&FocusReaderView::m_showToolbar, inside || m_showSettings || m_showNotes, &FocusReaderView::showToolbarChanged);
}

void FocusReaderView::close()
{
    // Calling an empty std::function would throw, so a view built without a callback ignores the
    // request.
    if (m_onClose)
        m_onClose();
}

void FocusReaderView::openSource() const
{
    if (const QUrl link = sourceLink(); link.isValid())
        UrlOpener::shared().open(link);
}

QString FocusReaderView::fontSizeLabel() const
{
    return Text::format("%lld", qint64(m_settings.focusReaderFontSize())) + QStringLiteral("pt");
}

QVariantList FocusReaderView::fontOptions() const
{
    QVariantList options;
    for (const ReaderFontOption& option : ReaderFontOption::readerFontOptions())
        options.append(QVariantMap{{QStringLiteral("name"), option.name}, {QStringLiteral("fontName"), option.fontName}});
    return options;
}

double FocusReaderView::lineSpacing() const
{
    return m_settings.focusReaderLineSpacing();
}

int FocusReaderView::contentWidth() const
{
    // The stored width as the panel shows it; the page is laid out with maxWidth(), which keeps it
    // within 300 to 2000.
    return m_settings.focusReaderMaxWidth();
}

QString FocusReaderView::themeName(const QString& theme) const
{
    const std::optional<FocusReaderTheme> known = fromRawValue<FocusReaderTheme>(theme);
    return known ? displayName(*known) : QString();
}

void FocusReaderView::decreaseFontSize()
{
    // Steps of 2 stop at 12 here and at 32 in increaseFontSize(), so 13 goes to 12. Both ends lie
    // well inside the 8 to 72 that fontSize() lets through.
    m_settings.setFocusReaderFontSize(std::max(m_settings.focusReaderFontSize() - 2, 12));
}

void FocusReaderView::increaseFontSize()
{
    m_settings.setFocusReaderFontSize(std::min(m_settings.focusReaderFontSize() + 2, 32));
}

void FocusReaderView::chooseFont(const QString& fontName)
{
    m_settings.setFocusReaderFontFamily(fontName);
}

void FocusReaderView::setLineSpacing(double spacing)
{
    // A slider's steps add up in binary fractions (1.4000000000000001); the stored value is the tenth meant.
    m_settings.setFocusReaderLineSpacing(std::round(spacing * 10.0) / 10.0);
}

void FocusReaderView::setContentWidth(double width)
{
    // The fraction is cut off, not rounded: 719.9 is stored as 719.
    m_settings.setFocusReaderMaxWidth(static_cast<int>(std::trunc(width)));
}

QString FocusReaderView::loadingHost() const
{
    const std::optional<QString> source = m_controller.sourceURL();
    // An empty source needs no test of its own, as it parses to an invalid QUrl and yields an
    // empty host as well.
    if (!source)
        return {};
    const QUrl url(*source, QUrl::StrictMode);
    return url.isValid() ? url.host() : QString();
}

FocusReaderView::Screen FocusReaderView::screenForState() const
{
    // Loading comes first, so a fetch hides an error or a text that the controller still holds.
    if (m_controller.isLoading())
        return Screen::Loading;
    if (m_controller.hasError())
        return Screen::Error;
    return m_controller.content().isEmpty() ? Screen::Empty : Screen::Reading;
}

ReaderFade* FocusReaderView::fadeOf(Screen screen)
{
    switch (screen) {
    case Screen::Loading:
        return &m_loadingFade;
    case Screen::Error:
        return &m_errorFade;
    case Screen::Reading:
        return &m_contentFade;
    case Screen::Empty:
        break;
    }
    // Empty has no fade of its own, so callers must check for null.
    return nullptr;
}

void FocusReaderView::showScreen()
{
    const Screen next = screenForState();
    // Several signals lead here for one change of state; those that leave the screen the same must
    // not restart a running fade.
    if (next == m_screen)
        return;
    // Has to come before m_screen is overwritten. From Loading to Reading, the loading screen
    // fades out over 300 ms while the text fades in over 500; to Empty, only the old screen fades.
    if (ReaderFade* leaving = fadeOf(m_screen))
        leaving->fadeTo(0.0, screenFadeMs, ReaderFade::Curve::EaseInOut);
    m_screen = next;
    if (next == Screen::Reading)
        m_contentFade.fadeTo(1.0, contentFadeMs, ReaderFade::Curve::EaseOut);
    else if (ReaderFade* entering = fadeOf(next))
        entering->fadeTo(1.0, screenFadeMs, ReaderFade::Curve::EaseInOut);
    emit screenChanged();
}

// A new text on the page shows from transparent, a moment after it arrives.
void FocusReaderView::contentReplaced()
{
    if (m_screen != Screen::Reading || m_controller.content().isEmpty())
        return;
    // Without this reset the fade would start from the old text's opacity, usually 1, and nothing
    // would be seen. With the delay, the new text is fully opaque 600 ms after it arrives.
    m_contentFade.set(0.0);
    m_contentFade.fadeTo(1.0, contentFadeMs, ReaderFade::Curve::EaseOut, newTextFadeDelayMs);
}

void FocusReaderView::frameShown()
{
    // The fades wait for the window: it may be mapped long after this view was built, and a
    // fade run meanwhile would be over before the user could see any of it.
    for (ReaderFade* fade : {&m_contentFade, &m_loadingFade, &m_errorFade})
        fade->release();
    // Later frames may call this while slices are still queued; the flag keeps them from starting
    // a second chain. Once the chain has ended, a later frame can start one again, which a newly
    // arrived text needs.
    if (m_readingRest)
        return;
    m_readingRest = true;
    readRestSlice();
}

// A slice at a time, each behind the events already queued: the frames of the text's fade-in
// keep their pace while the rest is read.
void FocusReaderView::readRestSlice()
{
    // False from the model ends the chain. A text of 52,000 units leaves about 40,000 after the
    // first screen, or roughly two slices.
    if (!m_paragraphs.readRest(restSliceCharacters)) {
        m_readingRest = false;
        return;
    }
    // Queued, not called directly, so that waiting events get their turn first. Qt drops the call
    // if this view is destroyed before it runs.
    QMetaObject::invokeMethod(this, &FocusReaderView::readRestSlice, Qt::QueuedConnection);
}

void FocusReaderView::setCoveredBottom(double height)
{
    if (m_coveredBottom == height)
        return;
    m_coveredBottom = height;
    emit coveredBottomChanged();
}
