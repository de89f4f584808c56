#include "platform/linux/AtSpiBrowserDocument.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <limits>

namespace {

const QString busLauncher = QStringLiteral("org.a11y.Bus");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
// How long to wait before asking again for a window the bus does not show in front yet.
constexpr int windowRetryMs = 50;
// AT-SPI's numbers for what is asked here.
constexpr uint activeState = 1;
constexpr uint embedsRelation = 13;
constexpr uint documentWebRole = 95;
// The character that stands for a child object inside its parent's text.
constexpr char16_t embeddedObject = u'\xfffc';

struct Reference {
    QString service;
    QString path;
};

// An object on the bus, as the bus names it: its owner's name and its path.
Reference referenceIn(const QDBusArgument& argument)
{
    Reference found;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> found.service >> path;
    argument.endStructure();
    found.path = path.path();
    return found;
}

Reference reference(const QVariant& value)
{
    return referenceIn(value.value<QDBusArgument>());
}

QList<Reference> references(const QDBusArgument& argument)
{
    QList<Reference> found;
    argument.beginArray();
    while (!argument.atEnd())
        found.append(referenceIn(argument));
    argument.endArray();
    return found;
}

} // namespace

// One connection to the accessibility bus, made on the first read and kept: its address changes
// only when the bus is started again. Each object has a connection of its own: the look at a
// browser reads on its own thread while the read hotkey reads on the main one.
struct AtSpiBrowserDocument::Bus {
    QDBusConnection connection{QString()};
    const QString name = QStringLiteral("kelvora-accessibility-bus-%1").arg(nextNumber++);
    QString address;
    QDeadlineTimer deadline;
    qint64 callLimit = callLimitMs;
    int objectsLeft = 0;

    static inline std::atomic<int> nextNumber = 0;

    bool connect(const QString& busAddress)
    {
        if (address == busAddress && connection.isConnected())
            return true;
        QDBusConnection::disconnectFromBus(name);
        connection = QDBusConnection::connectToBus(busAddress, name);
        address = busAddress;
        return connection.isConnected();
    }

    // A question to an object on the bus; its answer's arguments, or nothing once the deadline
    // has passed or the object did not answer.
    std::optional<QList<QVariant>> ask(const Reference& object, const QString& interface, const QString& method,
                                       const QList<QVariant>& arguments = {})
    {
        const qint64 limit = std::min<qint64>(callLimit, deadline.remainingTime());
        if (limit <= 0)
            return std::nullopt;
        QDBusMessage call = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
        call.setArguments(arguments);
        const QDBusMessage reply = connection.call(call, QDBus::Block, int(limit));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return reply.arguments();
    }

    std::optional<QList<Reference>> children(const Reference& object)
    {
        const auto reply = ask(object, accessibleInterface, QStringLiteral("GetChildren"));
        if (!reply || reply->isEmpty())
            return std::nullopt;
        return references(reply->constFirst().value<QDBusArgument>());
    }

    std::optional<uint> role(const Reference& object)
    {
        const auto reply = ask(object, accessibleInterface, QStringLiteral("GetRole"));
        if (!reply || reply->isEmpty())
            return std::nullopt;
        return reply->constFirst().toUInt();
    }

    bool isActive(const Reference& object)
    {
        const auto reply = ask(object, accessibleInterface, QStringLiteral("GetState"));
        if (!reply || reply->isEmpty())
            return false;
        QList<uint> words;
        reply->constFirst().value<QDBusArgument>() >> words;
        return !words.isEmpty() && (words.constFirst() & (1u << activeState));
    }

    std::optional<qint64> processOf(const QString& service)
    {
        const auto reply = ask({QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                               {service});
        if (!reply || reply->isEmpty())
            return std::nullopt;
        return reply->constFirst().toLongLong();
    }

    std::optional<Reference> applicationOf(qint64 processId)
    {
        const std::optional<QList<Reference>> applications =
            children({QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")});
        if (!applications)
            return std::nullopt;
        for (const Reference& application : *applications) {
            if (processOf(application.service) == processId)
                return application;
        }
        return std::nullopt;
    }

    std::optional<QString> nameOf(const Reference& object)
    {
        const auto reply = ask(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                               {accessibleInterface, QStringLiteral("Name")});
        if (!reply || reply->isEmpty())
            return std::nullopt;
        return reply->constFirst().value<QDBusVariant>().variant().toString();
    }

    // The window in front is the active one, unless a window of another application holds the
    // keyboard (the menu this program opens over it does): it loses its active state then, and
    // is known by its title.
    std::optional<Reference> frameOf(const Reference& application, const QString& title)
    {
        const std::optional<QList<Reference>> frames = children(application);
        if (!frames)
            return std::nullopt;
        for (const Reference& frame : *frames) {
            if (isActive(frame))
                return frame;
        }
        if (title.isEmpty())
            return std::nullopt;
        for (const Reference& frame : *frames) {
            if (nameOf(frame) == title)
                return frame;
        }
        return std::nullopt;
    }

    // A browser's window names the document of its tab in front as the one it embeds; one that
    // does not yet (Chromium, before it was first asked) holds it among its objects.
    std::optional<Reference> documentOf(const Reference& frame)
    {
        if (const auto reply = ask(frame, accessibleInterface, QStringLiteral("GetRelationSet"));
            reply && !reply->isEmpty()) {
            const QDBusArgument relations = reply->constFirst().value<QDBusArgument>();
            std::optional<Reference> embedded;
            relations.beginArray();
            while (!relations.atEnd()) {
                uint type = 0;
                relations.beginStructure();
                relations >> type;
                const QList<Reference> targets = references(relations);
                relations.endStructure();
                if (type == embedsRelation && !targets.isEmpty() && !embedded)
                    embedded = targets.constFirst();
            }
            relations.endArray();
            if (embedded)
                return embedded;
        }
        return findDocument(frame);
    }

    // The document shown in the window in front of the application run by `processId`. A window
    // the user has just brought to the front may not be known as active yet, nor by its new
    // title: with `waitForWindow` it is asked for again until the deadline.
    std::optional<Reference> documentShown(qint64 processId, const QString& title, bool waitForWindow)
    {
        const std::optional<Reference> application = applicationOf(processId);
        if (!application)
            return std::nullopt;
        std::optional<Reference> frame = frameOf(*application, title);
        while (!frame && waitForWindow && deadline.remainingTime() > windowRetryMs) {
            QThread::msleep(windowRetryMs);
            frame = frameOf(*application, title);
        }
        return frame ? documentOf(*frame) : std::nullopt;
    }

    std::optional<Reference> findDocument(const Reference& object)
    {
        const std::optional<QList<Reference>> below = children(object);
        if (!below)
            return std::nullopt;
        for (const Reference& child : *below) {
            if (--objectsLeft < 0)
                return std::nullopt;
            if (role(child) == documentWebRole)
                return child;
            if (const std::optional<Reference> found = findDocument(child))
                return found;
        }
        return std::nullopt;
    }

    // Firefox names its page's address "DocURL", Chromium "URI".
    std::optional<QString> addressOf(const Reference& document)
    {
        const auto reply = ask(document, QStringLiteral("org.a11y.atspi.Document"), QStringLiteral("GetAttributes"));
        if (!reply || reply->isEmpty())
            return std::nullopt;
        QMap<QString, QString> attributes;
        reply->constFirst().value<QDBusArgument>() >> attributes;
        const QString address = attributes.value(QStringLiteral("DocURL"), attributes.value(QStringLiteral("URI")));
        if (address.isEmpty())
            return std::nullopt;
        return address;
    }

    // The text highlighted in `object` and below it, in reading order: a highlight that spans
    // several objects is reported by each, its parent's share holding a stand-in character for
    // each child, read in that child. Nothing when not every object could be asked in time.
    std::optional<QString> highlightedIn(const Reference& object)
    {
        if (--objectsLeft < 0)
            return std::nullopt;
        const QString text = QStringLiteral("org.a11y.atspi.Text");
        if (const auto count = ask(object, text, QStringLiteral("GetNSelections"));
            count && !count->isEmpty() && count->constFirst().toInt() > 0) {
            QString highlighted;
            for (int i = 0; i < count->constFirst().toInt(); ++i) {
                const auto range = ask(object, text, QStringLiteral("GetSelection"), {i});
                if (!range || range->size() < 2)
                    return std::nullopt;
                const int start = range->at(0).toInt();
                const auto piece = ask(object, text, QStringLiteral("GetText"), {start, range->at(1).toInt()});
                if (!piece || piece->isEmpty())
                    return std::nullopt;
                const QString pieceText = piece->constFirst().toString();
                for (qsizetype k = 0; k < pieceText.size(); ++k) {
                    if (pieceText.at(k) != QChar(embeddedObject)) {
                        highlighted.append(pieceText.at(k));
                        continue;
                    }
                    const std::optional<QString> inChild = highlightedInChildAt(object, start + int(k));
                    if (!inChild)
                        return std::nullopt;
                    highlighted.append(*inChild);
                }
            }
            return highlighted;
        }
        const std::optional<QList<Reference>> below = children(object);
        if (!below)
            return std::nullopt;
        QString highlighted;
        for (const Reference& child : *below) {
            const std::optional<QString> inChild = highlightedIn(child);
            if (!inChild)
                return std::nullopt;
            if (!inChild->isEmpty() && !highlighted.isEmpty())
                highlighted.append(u'\n');
            highlighted.append(*inChild);
        }
        return highlighted;
    }

    std::optional<QString> highlightedInChildAt(const Reference& object, int offset)
    {
        const QString hypertext = QStringLiteral("org.a11y.atspi.Hypertext");
        const auto index = ask(object, hypertext, QStringLiteral("GetLinkIndex"), {offset});
        if (!index || index->isEmpty())
            return std::nullopt;
        const auto link = ask(object, hypertext, QStringLiteral("GetLink"), {index->constFirst().toInt()});
        if (!link || link->isEmpty())
            return std::nullopt;
        const auto child =
            ask(reference(link->constFirst()), QStringLiteral("org.a11y.atspi.Hyperlink"), QStringLiteral("GetObject"), {0});
        if (!child || child->isEmpty())
            return std::nullopt;
        return highlightedIn(reference(child->constFirst()));
    }
};

AtSpiBrowserDocument::AtSpiBrowserDocument() : m_bus(std::make_unique<Bus>()) {}

AtSpiBrowserDocument::~AtSpiBrowserDocument()
{
    if (m_bus->connection.isConnected())
        QDBusConnection::disconnectFromBus(m_bus->name);
}

bool AtSpiBrowserDocument::isInUse(QDeadlineTimer deadline)
{
    const qint64 limit = std::min<qint64>(callLimitMs, deadline.remainingTime());
    if (limit <= 0)
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(busLauncher, QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("GetAll"));
    ask.setArguments({QStringLiteral("org.a11y.Status")});
    // A desktop without the bus running has no assistive technology to serve: it is not started here.
    ask.setAutoStartService(false);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, int(limit));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QVariantMap status;
    reply.arguments().constFirst().value<QDBusArgument>() >> status;
    return status.value(QStringLiteral("IsEnabled")).toBool() ||
           status.value(QStringLiteral("ScreenReaderEnabled")).toBool();
}

bool AtSpiBrowserDocument::startRead(qint64 processId, QDeadlineTimer deadline, qint64 callLimit)
{
    const qint64 limit = std::min<qint64>(callLimit, deadline.remainingTime());
    if (processId <= 0 || limit <= 0)
        return false;
    QDBusMessage askAddress = QDBusMessage::createMethodCall(busLauncher, QStringLiteral("/org/a11y/bus"), busLauncher,
                                                             QStringLiteral("GetAddress"));
    askAddress.setAutoStartService(false);
    const QDBusMessage address = QDBusConnection::sessionBus().call(askAddress, QDBus::Block, int(limit));
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty() ||
        !m_bus->connect(address.arguments().constFirst().toString()))
        return false;
    m_bus->deadline = deadline;
    m_bus->callLimit = callLimit;
    m_bus->objectsLeft = objectLimit;
    return true;
}

std::optional<AtSpiBrowserDocument::Page> AtSpiBrowserDocument::read(qint64 processId, QDeadlineTimer deadline,
                                                                   const QString& windowTitle)
{
    if (!startRead(processId, deadline, callLimitMs))
        return std::nullopt;
    const std::optional<Reference> document = m_bus->documentShown(processId, windowTitle, false);
    const std::optional<QString> pageAddress = document ? m_bus->addressOf(*document) : std::nullopt;
    if (!pageAddress)
        return std::nullopt;
    m_bus->objectsLeft = objectLimit;
    const std::optional<QString> highlighted = m_bus->highlightedIn(*document);
    if (!highlighted)
        return std::nullopt;
    Page page{*pageAddress, {}};
    if (!highlighted->isEmpty())
        page.highlighted = highlighted;
    return page;
}

std::optional<QString> AtSpiBrowserDocument::highlightedText(qint64 processId, QDeadlineTimer deadline,
                                                             const QString& windowTitle)
{
    if (!startRead(processId, deadline, std::numeric_limits<qint64>::max()))
        return std::nullopt;
    const std::optional<Reference> document = m_bus->documentShown(processId, windowTitle, true);
    if (!document)
        return std::nullopt;
    m_bus->objectsLeft = objectLimit;
    return m_bus->highlightedIn(*document);
}
