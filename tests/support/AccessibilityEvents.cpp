/*
 * Listens on the accessibility bus as a screen reader does and keeps a tally of the events by
 * sending service and kind. The constructor subscribes and registers with the registry; from then
 * on received() takes in every signal and, for an object that has just appeared, has askAbout()
 * fetch its role and name. Calls to the registry block, but calls to an application do not,
 * because that application may be this very process and thread. Signals are counted only while the
 * event loop runs, so the waiting methods keep it turning.
 */
#include "support/AccessibilityEvents.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QTest>
#include <QUuid>

#include <algorithm>

namespace {

const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
// What a screen reader listens to.
const QStringList listenedEvents{QStringLiteral("object:"), QStringLiteral("window:"), QStringLiteral("focus:")};
const QStringList eventInterfaces{QStringLiteral("org.a11y.atspi.Event.Object"),
                                  QStringLiteral("org.a11y.atspi.Event.Window"),
                                  QStringLiteral("org.a11y.atspi.Event.Focus"),
                                  QStringLiteral("org.a11y.atspi.Event.Document")};
// The two forms AT-SPI's client library reads; it drops any other with "Got invalid signature".
const QStringList eventSignatures{QStringLiteral("siiv(so)"), QStringLiteral("siiva{sv}")};

QDBusMessage registryCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(registryService, registryPath, registryService, method);
    call.setArguments(arguments);
    return call;
}

// Whether the registry lists a listener of `name`.
bool registered(QDBusConnection& bus, const QString& name)
{
    const QDBusMessage reply = bus.call(registryCall(QStringLiteral("GetRegisteredEvents"), {}), QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // The answer is an array of pairs, each holding the listener's bus name and an event it
    // registered for.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    bool found = false;
    list.beginArray();
    while (!list.atEnd()) {
        QString bus;
        QString event;
        list.beginStructure();
        list >> bus >> event;
        list.endStructure();
        // Reads on after a match, so that the array is at its end when it is closed.
        found = found || bus == name;
    }
    list.endArray();
    return found;
}

} // namespace

// Qt shares connections by name. A random name gives each listener its own, so the destructor
// closes no one else's. The connection is opened under m_name, which must therefore be initialized
// first.
AccessibilityEvents::AccessibilityEvents(const QString& address)
    : m_name(QStringLiteral("accessibility-events-") + QUuid::createUuid().toString(QUuid::Id128)),
      m_bus(QDBusConnection::connectToBus(address, m_name))
{
    if (!m_bus.isConnected())
        return;
    // Empty service, path and signal name match any sender, object and member of the interface.
    // Subscribing comes before registering, so that events sent as soon as the registry knows of
    // this listener are not missed.
    for (const QString& interface : eventInterfaces)
        m_bus.connect(QString(), QString(), interface, QString(), this, SLOT(received(QDBusMessage)));
    for (const QString& event : listenedEvents) {
        const QDBusMessage reply = m_bus.call(
            registryCall(QStringLiteral("RegisterEvent"), {event, QStringList(), QString()}), QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return;
    }
    // Asks the registry back instead of trusting the replies. It is looked up by the unique name
    // that the bus gave this connection.
    m_listening = registered(m_bus, m_bus.baseService());
}

AccessibilityEvents::~AccessibilityEvents()
{
    // Deregisters while the connection is still open and waits until the registry has dropped this
    // name. registered() is also false when the call fails, so a registry that has gone does not
    // hold up the wait.
    if (m_bus.isConnected()) {
        for (const QString& event : listenedEvents)
            m_bus.call(registryCall(QStringLiteral("DeregisterEvent"), {event}), QDBus::Block, 5000);
        (void)QTest::qWaitFor([&] { return !registered(m_bus, m_bus.baseService()); }, 10000);
    }
    QDBusConnection::disconnectFromBus(m_name);
}

bool AccessibilityEvents::waitUntilThisProgramSends()
{
    // An event sent before Qt's bridge is ready may be lost, so a new one goes out on each try
    // until one has been counted.
    const bool sends = QTest::qWaitFor([&] {
        QAccessibleEvent poke(qApp, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&poke);
        return total() > 0;
    }, 10000);
    // The pokes still on their way are counted before they are forgotten.
    for (const QString& service : m_counts.keys()) {
        // The loop runs over a copy of the keys, so received() may add services to m_counts during
        // this wait.
        if (!catchUpWith(service))
            return false;
    }
    clear();
    return sends;
}

void AccessibilityEvents::clear()
{
    // The answers still on their way belong to what is cleared.
    (void)shown();
    // m_unanswered is not reset: calls that are still out will count it down themselves.
    m_counts.clear();
    m_order.clear();
    m_misshapen.clear();
    m_shown.clear();
}

bool AccessibilityEvents::catchUpWith(const QString& service)
{
    // Asked without blocking this thread, which may be the one answering for the application.
    const QDBusPendingCall pending = m_bus.asyncCall(QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/a11y/atspi/accessible/root"), QStringLiteral("org.a11y.atspi.Accessible"),
        QStringLiteral("GetRole")));
    // The call works as a fence: messages from one sender arrive in the order they were sent, so
    // events sent before the answer have arrived once it is here.
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 30000))
        return false;
    // The events that came before the answer are queued on this thread: they are counted now.
    QCoreApplication::processEvents();
    // An error also finishes the call, but it does not show that the application answered, so it
    // counts as failure.
    return !pending.isError();
}

QMap<QString, int> AccessibilityEvents::counts(const QString& service) const
{
    if (!service.isEmpty())
        return m_counts.value(service);
    // Adds up the same kind across services: 2 from one and 3 from another give 5.
    QMap<QString, int> all;
    for (const QMap<QString, int>& ofOne : m_counts) {
        for (auto it = ofOne.cbegin(); it != ofOne.cend(); ++it)
            all[it.key()] += it.value();
    }
    return all;
}

int AccessibilityEvents::total(const QString& service) const
{
    int sum = 0;
    for (const int count : counts(service))
        sum += count;
    return sum;
}

// Puts the most frequent kind first: A once and B three times give "B 3, A 1". Kinds with equal
// counts come in no fixed order.
QString AccessibilityEvents::describe(const QMap<QString, int>& counts)
{
    QList<std::pair<int, QString>> kinds;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        kinds.append({it.value(), it.key()});
    std::sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList said;
    for (const auto& [count, kind] : kinds)
        said.append(QStringLiteral("%1 %2").arg(kind).arg(count));
    return said.isEmpty() ? QStringLiteral("(none)") : said.join(QStringLiteral(", "));
}

void AccessibilityEvents::received(const QDBusMessage& event)
{
    // The kind and, where the event names one, its detail ("enabled", "add", "accessible-name").
    const QString detail = event.arguments().isEmpty() ? QString() : event.arguments().constFirst().toString();
    const QString kind = detail.isEmpty() ? event.member() : event.member() + QLatin1Char(':') + detail;
    // For a received signal, service() is the sender's unique bus name, so counts are looked up by
    // that and not by a well-known name.
    ++m_counts[event.service()][kind];
    m_order.append(kind);
    if (!eventSignatures.contains(event.signature()))
        m_misshapen.append(QStringLiteral("%1 (%2)").arg(kind, event.signature()));
    // The second argument is 1 when the state is gained and 0 when it is lost, so objects being
    // hidden are not asked about. A missing argument reads as 0.
    if (kind == QLatin1String("StateChanged:showing") && event.arguments().value(1).toInt() == 1)
        askAbout(event.service(), event.path());
}

void AccessibilityEvents::askAbout(const QString& service, const QString& path)
{
    const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
    QDBusMessage role = QDBusMessage::createMethodCall(service, path, accessible, QStringLiteral("GetRoleName"));
    QDBusMessage name = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    name.setArguments({accessible, QStringLiteral("Name")});
    // Asked without blocking: this thread may be the one that answers for the object. A bus
    // answers one sender's calls in order, so the name's answer comes after the role's.
    const QDBusPendingCall roleReply = m_bus.asyncCall(role, 25000);
    const QDBusPendingCall nameReply = m_bus.asyncCall(name, 25000);
    // The place is taken before the answers come, so the list keeps the order in which objects
    // appeared.
    const qsizetype at = m_shown.size();
    m_shown.append(QString());
    ++m_unanswered;
    auto* watcher = new QDBusPendingCallWatcher(nameReply, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, roleReply, at] {
        watcher->deleteLater();
        --m_unanswered;
        // The list may have been cleared while the answer was out, and then this place no longer
        // exists.
        if (at >= m_shown.size())
            return;
        const QDBusPendingReply<QString> roleName(roleReply);
        const QDBusPendingReply<QDBusVariant> name(*watcher);
        // An object may vanish before it answers, so an error or timeout on either call is
        // recorded as gone. Otherwise the role "push button" and the name "Save" give: push button
        // "Save".
        m_shown[at] = roleName.isError() || name.isError()
                          ? QStringLiteral("(gone)")
                          : QStringLiteral("%1 \"%2\"").arg(roleName.value(), name.value().variant().toString());
    });
}

// Waits longer than the 25 seconds each call is given, so that calls without an answer can time
// out first. If the wait still gives up, open places are empty strings.
QStringList AccessibilityEvents::shown()
{
    (void)QTest::qWaitFor([&] { return m_unanswered == 0; }, 30000);
    return m_shown;
}
