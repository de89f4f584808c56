/*
 * Turns the application context in front into a flat list of menu rows and runs the row that is
 * picked. Free functions build the rows: setContext replaces the list through menuItems, which
 * chooses by kind of context, page category and selected text, and a row's action carries its own
 * copy of the URL, path or text it needs. Keys and pointer meet in setSelection, which tells the
 * view which rows changed. A chosen row ends in run, which hides the overlay and then calls the
 * action. The service is held weakly, so service rows that outlive it do nothing.
 */
#include "panels/OverlayMenuModel.h"

#include <QFileInfo>

#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "services/PageCategory.h"
#include "services/UniversalActionService.h"

namespace {

using Service = QPointer<UniversalActionService>;

// Runs one operation of the action service on a later turn, not awaited: the service reports
// its own progress and failures.
template <typename Call>
std::function<void()> later(UniversalActionService* service, Call call)
{
    if (!service)
        return [] {};
    // The weak pointer is tested when the turn comes, not just when the row is chosen, so a
    // service destroyed in between is skipped.
    return [weak = Service(service), call] {
        Scheduler::shared().later(weak, [weak, call] {
            if (weak)
                call(*weak);
        });
    };
}

MenuItem row(const char* id, const char* icon, const QString& title, std::function<void()> action)
{
    // The fields are given by position, in MenuItem's order: shortcut, isDisabled, isSeparator,
    // action. The two flags are both bool, so swapping them in the struct would still compile.
    return {QString::fromLatin1(id), QString::fromLatin1(icon), title, std::nullopt, false, false, std::move(action)};
}

MenuItem hint(const char* id, const char* icon, const QString& title)
{
    return {QString::fromLatin1(id), QString::fromLatin1(icon), title, std::nullopt, true, false, [] {}};
}

MenuItem separator()
{
    return {QStringLiteral("separator"), {}, {}, std::nullopt, false, true, [] {}};
}

MenuItem openApp(UniversalActionService* service)
{
    // Runs at once, unlike the rows built with later; run has already called hide by then.
    return row("open-app", "waveform", QStringLiteral("Open Kelvora"), [weak = Service(service)] {
        if (weak)
            weak->bringMainWindowToFront();
    });
}

bool hasSelection(const AppContext& context)
{
    return context.selectedText && !context.selectedText->isEmpty();
}

QList<MenuItem> selectionRows(const QString& text, const QString& saveTitle, UniversalActionService* service)
{
    MenuItem read = row("read-selection", "play.fill", QStringLiteral("Read selected text aloud"),
                        later(service, [text](UniversalActionService& s) { s.listenToText(text); }));
    read.shortcut = QStringLiteral("Super+Shift+E");
    return {read, row("save-selection", "bookmark", saveTitle,
                      later(service, [text](UniversalActionService& s) { s.saveSelection(text); }))};
}

QList<MenuItem> browserRows(const AppContext& context, UniversalActionService* service)
{
    const QUrl url = context.contextType.url();
    const PageCategory::Value category = PageCategory::classify(url);
    const auto readArticle = later(service, [url](UniversalActionService& s) { s.readArticleInFocusMode(url); });
    // Selected text takes the place of the page's own rows: listening and saving then mean the
    // quote, and at most the row that opens the page is added.
    if (hasSelection(context)) {
        QList<MenuItem> items = selectionRows(*context.selectedText, QStringLiteral("Save this quote"), service);
        using C = PageCategory;
        if (QList<C::Value>{C::article, C::social, C::document, C::code, C::page}.contains(category)) {
            items << separator()
                  << row("open-article", "doc.text",
                         category == C::article ? QStringLiteral("Open full article") : QStringLiteral("Try to extract page"),
                         readArticle);
        }
        return items;
    }
    const auto listen = later(service, [url](UniversalActionService& s) { s.listenToArticle(url); });
    const auto save = later(service, [url](UniversalActionService& s) { s.saveArticle(url); });
    switch (category) {
    case PageCategory::article:
    case PageCategory::page:
        return {row("listen-article", "play.fill", QStringLiteral("Listen to this ") + PageCategory::noun(category), listen),
                row("open-article", "doc.text", QStringLiteral("Read in full screen calm mode"), readArticle),
                row("save-article", "bookmark", QStringLiteral("Save to my library"), save)};
    case PageCategory::social:
    case PageCategory::document:
    case PageCategory::code:
        return {row("listen-article", "play.fill", QStringLiteral("Listen to page text"), listen),
                row("open-article", "doc.text", QStringLiteral("Extract & read in calm mode"), readArticle),
                row("save-article", "bookmark", QStringLiteral("Save page to library"), save)};
    default:
        break;
    }
    // A YouTube page without a video ID goes on to the rows below, like the categories the switch
    // leaves out.
    if (category == PageCategory::youTube && PageCategory::youTubeVideoID(url)) {
        return {row("transcribe-video", "waveform", QStringLiteral("Transcribe this video"),
                    later(service, [url](UniversalActionService& s) { s.transcribeYouTube(url); })),
                hint("transcribe-hint", "info.circle", QStringLiteral("Uses AI to convert speech to text"))};
    }
    // Row 0 is a hint here, so the selection setContext puts on row 0 runs nothing until the keys
    // or the pointer move it to a row that can be chosen.
    return {hint("site-hint", "info.circle", QStringLiteral("Select text to read aloud")),
            row("try-extract", "doc.text", QStringLiteral("Try to extract text anyway"), readArticle)};
}

QList<MenuItem> pdfRows(const AppContext& context, UniversalActionService* service)
{
    const QString path = context.contextType.text();
    QList<MenuItem> items;
    if (hasSelection(context))
        items << selectionRows(*context.selectedText, QStringLiteral("Save this quote"), service) << separator();
    items << row("listen-pdf", "play.fill", QStringLiteral("Listen to this PDF"),
                 later(service, [path](UniversalActionService& s) { s.listenToPDF(path); }))
          << row("open-pdf", "doc.text", QStringLiteral("Open in Kelvora"),
                 later(service, [path](UniversalActionService& s) { s.readPDFInFocusMode(path); }))
          << row("save-pdf", "bookmark", QStringLiteral("Save to my library"),
                 later(service, [path](UniversalActionService& s) { s.savePDF(path); }));
    return items;
}

QList<MenuItem> contextRows(const AppContext& context, UniversalActionService* service)
{
    switch (context.contextType.kind()) {
    case ContextType::browser:
        return browserRows(context, service);
    case ContextType::pdf:
        return pdfRows(context, service);
    case ContextType::email:
        // An email context may come without its content; the empty list then leaves menuItems with
        // the open-app row alone.
        if (const std::optional<EmailContent> email = context.emailContent) {
            return {row("read-email", "play.fill", QStringLiteral("Read this email aloud"),
                        later(service, [email = *email](UniversalActionService& s) { s.listenToEmail(email); }))};
        }
        return {};
    case ContextType::textSelection:
        if (hasSelection(context))
            return selectionRows(*context.selectedText, QStringLiteral("Save this text"), service);
        return {};
    case ContextType::clipboard:
        return {row("read-clipboard", "play.fill", QStringLiteral("Read clipboard aloud"),
                    later(service, [](UniversalActionService& s) { s.readClipboard(); }))};
    case ContextType::empty:
        return {hint("help", "lightbulb", QStringLiteral("Select text or open a webpage"))};
    }
    return {};
}

} // namespace

OverlayMenuModel::OverlayMenuModel(UniversalActionService* actionService, Host host, QObject* parent)
    : QAbstractListModel(parent), m_actionService(actionService), m_host(std::move(host))
{
    if (actionService)
        connect(actionService, &UniversalActionService::isProcessingChanged, this,
                &OverlayMenuModel::isProcessingChanged);
    m_items = menuItems(m_context, m_actionService, m_host.enableAccess);
}

QList<MenuItem> OverlayMenuModel::menuItems(const std::optional<AppContext>& context,
                                            UniversalActionService* service,
                                            const std::function<void(const QString&)>& enableAccess)
{
    if (!context)
        return {openApp(service)};
    // Selected text outranks the missing permission: it is already in the context, so the usual
    // rows are built from it.
    if (context->needsPermission && !hasSelection(*context)) {
        const QString name = context->frontmostApp.name;
        return {row("enable-access", "lock.open", QStringLiteral("Enable ") + name + QStringLiteral(" Access"),
                    [enableAccess, name] {
                        if (enableAccess)
                            enableAccess(name);
                    }),
                hint("permission-info", "info.circle", QStringLiteral("Required to read articles")), separator(),
                openApp(service)};
    }
    QList<MenuItem> items = contextRows(*context, service);
    // The help hint and the open-app row stand together without a separator. The empty test comes
    // first because last() needs at least one element.
    if (!items.isEmpty() && items.last().id != QLatin1String("help"))
        items << separator();
    items << openApp(service);
    return items;
}

void OverlayMenuModel::setContext(const std::optional<AppContext>& context)
{
    // List, selection and hover change together inside the reset, since old row numbers mean
    // nothing in the new list. The signals follow endResetModel, so whoever reads the properties
    // then finds rows and selection already matching.
    beginResetModel();
    m_context = context;
    m_items = menuItems(m_context, m_actionService, m_host.enableAccess);
    m_selectedIndex = 0;
    m_hoveredIndex.reset();
    endResetModel();
    emit contextChanged();
    emit selectionChanged();
}

QString OverlayMenuModel::contextIcon() const
{
    if (!m_context)
        return {};
    switch (m_context->contextType.kind()) {
    case ContextType::browser: return QStringLiteral("globe");
    case ContextType::pdf: return QStringLiteral("doc.fill");
    case ContextType::email: return QStringLiteral("envelope.fill");
    case ContextType::textSelection: return QStringLiteral("text.cursor");
    case ContextType::clipboard: return QStringLiteral("doc.on.clipboard");
    case ContextType::empty: return QStringLiteral("questionmark.circle");
    }
    return {};
}

QString OverlayMenuModel::contextLabel() const
{
    if (!m_context)
        return {};
    const ContextType& type = m_context->contextType;
    switch (type.kind()) {
    case ContextType::browser: {
        const QUrl& url = type.url();
        const QString host = Text::rawHost(url.toString(QUrl::FullyEncoded));
        QString label = host.isEmpty() ? url.toString() : host;
        const PageCategory::Value category = PageCategory::classify(url);
        // Articles and plain pages show the address alone; the other categories are named after
        // it.
        if (category != PageCategory::article && category != PageCategory::page)
            label += QStringLiteral(" · ") + PageCategory::displayName(category);
        return label;
    }
    case ContextType::pdf: return QFileInfo(type.text()).fileName();
    case ContextType::email: return type.text().isEmpty() ? QStringLiteral("Email") : type.text();
    case ContextType::textSelection: return QStringLiteral("Selected text");
    case ContextType::clipboard: return QStringLiteral("Clipboard content");
    case ContextType::empty: return QStringLiteral("No content detected");
    }
    return {};
}

QString OverlayMenuModel::excerpt() const
{
    if (!m_context || !hasSelection(*m_context))
        return {};
    const QString& text = *m_context->selectedText;
    // The sizes tell whether anything was cut: a selection of 75 plain letters gives the first 60
    // and then three dots, all in quotation marks; one of 60 gets no dots.
    const QString start = Text::prefix(text, excerptLength);
    const bool longer = start.size() < text.size();
    return u'"' + start + (longer ? QStringLiteral("...") : QString()) + u'"';
}

bool OverlayMenuModel::isProcessing() const
{
    return m_actionService && m_actionService->isProcessing();
}

void OverlayMenuModel::moveSelection(int step)
{
    // Steps through positions among the selectable rows, not row numbers, so hints and separators
    // are passed over. For a PDF without a selection the rows are three actions, a separator and
    // open-app, giving {0, 1, 2, 4}: Down from row 2 is position 3, row 4.
    QList<int> selectable;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).isSelectable())
            selectable.append(i);
    }
    const int n = int(selectable.size());
    if (n == 0)
        return;
    const int position = int(selectable.indexOf(m_selectedIndex));
    // The selection can rest on a row that cannot be chosen, from setContext's row 0 or from the
    // pointer. Either direction then goes to the first selectable row.
    if (position < 0) {
        setSelection(selectable.first(), m_hoveredIndex);
        return;
    }
    // The % of a negative number is not positive in C++, so n is added and the remainder taken
    // again: with n = 4, Up from position 0 gives (-1 + 4) % 4 = 3, the last row, and Down from 3
    // gives 0.
    setSelection(selectable.at(((position + step) % n + n) % n), m_hoveredIndex);
    if (m_host.resetDismissTimer)
        m_host.resetDismissTimer();
}

void OverlayMenuModel::executeSelectedItem()
{
    run(m_selectedIndex);
}

void OverlayMenuModel::close()
{
    if (m_host.hide)
        m_host.hide();
}

void OverlayMenuModel::clickRow(int row)
{
    run(row);
}

void OverlayMenuModel::enterRow(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    // The pointer also moves the key selection, even onto a hint or separator; run is what refuses
    // those.
    setSelection(row, row);
    if (m_host.resetDismissTimer)
        m_host.resetDismissTimer();
}

void OverlayMenuModel::leaveRow(int row)
{
    // Only the row still marked as hovered clears the mark. If the view reports entering row 2
    // before leaving row 1, the late leave must not wipe the hover of row 2. The selection stays
    // where it was.
    if (m_hoveredIndex == row)
        setSelection(m_selectedIndex, std::nullopt);
    if (m_host.resetDismissTimer)
        m_host.resetDismissTimer();
}

// The overlay fades out while the action starts.
void OverlayMenuModel::run(int row)
{
    if (row < 0 || row >= m_items.size() || !m_items.at(row).isSelectable())
        return;
    // Copied out before hide is called: if the host's callback led to setContext, a reference into
    // m_items would dangle.
    const std::function<void()> action = m_items.at(row).action;
    if (m_host.hide)
        m_host.hide();
    if (action)
        action();
}

void OverlayMenuModel::setSelection(int selected, std::optional<int> hovered)
{
    const int before = m_selectedIndex;
    const std::optional<int> hoveredBefore = m_hoveredIndex;
    m_selectedIndex = selected;
    m_hoveredIndex = hovered;
    if (before == selected && hoveredBefore == hovered)
        return;
    // Covers the old and new selection and the old and new hover. Entering row 2 with row 0
    // selected and no hover announces row 0 once and row 2 twice; the repeat changes nothing.
    for (const std::optional<int>& changed : {std::optional<int>(before), std::optional<int>(selected), hoveredBefore, hovered}) {
        if (changed && *changed >= 0 && *changed < m_items.size())
            emit dataChanged(index(*changed), index(*changed), {IsSelectedRole, IsHoveringRole});
    }
    emit selectionChanged();
}

int OverlayMenuModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant OverlayMenuModel::data(const QModelIndex& index, int role) const
{
    // Turns away indexes of another model, out of range or below a parent, so that at() gets a
    // valid row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MenuItem& item = m_items.at(index.row());
    switch (role) {
    case IdRole: return item.id;
    case IconRole: return item.icon;
    case TitleRole: return item.title;
    case ShortcutRole: return item.shortcut.value_or(QString());
    case IsDisabledRole: return item.isDisabled;
    case IsSeparatorRole: return item.isSeparator;
    case IsSelectedRole: return index.row() == m_selectedIndex;
    case IsHoveringRole: return m_hoveredIndex == index.row();
    default: return {};
    }
}

QHash<int, QByteArray> OverlayMenuModel::roleNames() const
{
    // The names a QML delegate reads. The ID goes out as itemId because id is reserved in QML.
    return {{IdRole, "itemId"},         {IconRole, "icon"},           {TitleRole, "title"},
            {ShortcutRole, "shortcut"}, {IsDisabledRole, "isDisabled"}, {IsSeparatorRole, "isSeparator"},
            {IsSelectedRole, "isSelected"}, {IsHoveringRole, "isHovering"}};
}
