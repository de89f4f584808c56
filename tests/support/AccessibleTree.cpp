/*
 * Reads a running application's accessibility objects over the bus and runs actions on them. Every
 * bus query happens on a worker thread with a named connection of its own, while the calling
 * thread spins a local event loop; when the target is this same process, that loop lets it answer
 * the worker's blocking calls. A walk starts at the registry, finds the application by process id
 * and descends through showing objects into one flat list in depth-first order. Each node keeps
 * its service and path, so an action can later be sent to that object without another walk.
 */
#include "support/AccessibleTree.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>
#include <functional>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
// Bits of an object's state set.
constexpr int showingBit = 25;
// Both bits lie below 32, so they sit in the first of the two words that GetState returns.
constexpr int visibleBit = 30;

// The address of an object: a path means something only together with the service that owns it.
struct Reference {
    QString service;
    QString path;
};

// Reads the objects of one application on one connection, from the walk's own thread.
class Walker {
public:
    Walker(const QDBusConnection& bus) : m_bus(bus) {}

    // Anything but a filled normal reply gives no children, so an object that has gone away is
    // walked as a leaf.
    QList<Reference> children(const Reference& object) const
    {
        QList<Reference> found;
        const QDBusMessage reply = call(object, accessibleInterface, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return found;
        const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            Reference child;
            QDBusObjectPath path;
            // Each element is a (service, path) structure and has to be entered and left around
            // the reads, or the list's position would be wrong for the next one.
            list.beginStructure();
            list >> child.service >> path;
            list.endStructure();
            child.path = path.path();
            found.append(child);
        }
        list.endArray();
        return found;
    }

    QString text(const Reference& object, const char* method) const
    {
        const QDBusMessage reply = call(object, accessibleInterface, QString::fromLatin1(method));
        return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    }

    // Properties.Get wraps the value in a D-Bus variant, which is why it is unwrapped once more
    // before it is read as a string.
    QString property(const Reference& object, const char* name) const
    {
        const QDBusMessage reply = call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {accessibleInterface, QString::fromLatin1(name)});
        return reply.arguments().isEmpty() ? QString()
                                           : reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    }

    // Joins two 32-bit words, low word first, so that state n is bit n of the result. A missing
    // word counts as 0, and a result of 0 makes the walk leave the object out.
    quint64 states(const Reference& object) const
    {
        const QDBusMessage reply = call(object, accessibleInterface, QStringLiteral("GetState"));
        if (reply.arguments().isEmpty())
            return 0;
        const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
        return quint64(words.value(0)) | quint64(words.value(1)) << 32;
    }
    // Needs both bits: 0x42000000 passes, while 0x40000000 (visible but not showing) does not.
    bool showing(quint64 states) const { return (states & (1u << showingBit)) && (states & (1u << visibleBit)); }

    QRect extents(const Reference& object) const
    {
        // Unsigned on purpose: the argument's C++ type decides the D-Bus type it is sent as, and
        // GetExtents takes an unsigned one.
        constexpr uint windowCoordinates = 1;
        const QDBusMessage reply = call(object, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                                        {windowCoordinates});
        if (reply.arguments().isEmpty())
            return {};
        int x = 0, y = 0, width = 0, height = 0;
        const QDBusArgument box = reply.arguments().constFirst().value<QDBusArgument>();
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        return {x, y, width, height};
    }

    // Asks for the range from 0 to -1, where -1 stands for the end of the text.
    QString runningText(const Reference& object) const
    {
        const QDBusMessage reply = call(object, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
        return reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
                   ? QString() : reply.arguments().constFirst().toString();
    }

    // Gives -1 when the bus cannot name the owner, for instance because it has just left; that
    // matches no real process id.
    qint64 pid(const QString& service) const
    {
        const QDBusReply<uint> reply = m_bus.interface()->servicePid(service);
        return reply.isValid() ? reply.value() : -1;
    }

    // Depth first; `ancestors` as `role "name"`. The texts of a node's labels are added to it.
    void walk(const Reference& object, const QStringList& ancestors, QList<AccessibleNode>& into) const
    {
        // Asked first, so that a hidden object costs one call and its subtree none.
        const quint64 state = states(object);
        if (!showing(state))
            return;
        AccessibleNode node{text(object, "GetRoleName"), property(object, "Name"), property(object, "Description"),
                            ancestors, {}, extents(object), state, QString(), object.service, object.path};
        static const QSet<QString> textRoles{QStringLiteral("paragraph"), QStringLiteral("heading"),
                                             QStringLiteral("document")};
        if (textRoles.contains(node.role))
            node.text = runningText(object);
        // The node is found again by index, not by reference: the recursion below appends to the
        // same list, which may move its elements.
        const qsizetype index = into.size();
        into.append(node);
        // A window named "Kelvora" becomes `window "Kelvora"` for its children, a nameless panel
        // just `panel`.
        const QStringList below = ancestors + QStringList{
            node.name.isEmpty() ? node.role : node.role + QStringLiteral(" \"") + node.name + QLatin1Char('"')};
        for (const Reference& child : children(object))
            walk(child, below, into);
        // At this point everything after `index` lies below this node, since its siblings are not
        // walked yet. With a window at 0, a button at 1 and a label "Save" at 2, the button takes
        // "Save" first and the window takes it too when its own turn ends.
        for (qsizetype i = index + 1; i < into.size(); ++i) {
            if (into[i].role == QLatin1String("label") && !into[i].name.isEmpty())
                into[index].texts.append(into[i].name);
        }
    }

    // Blocks the calling thread for up to 5 s and then returns an error message. Calling it on the
    // thread that must answer for the target would stall until that limit.
    QDBusMessage call(const Reference& object, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, 5000);
    }

private:
    QDBusConnection m_bus;
};

// Runs on the worker thread. An unset result means the application was never listed; an empty list
// means it was found but showed no matching window.
std::optional<QList<AccessibleNode>> walk(const QString& address, qint64 pid, const QString& windowName)
{
    const QString name = QStringLiteral("accessible-tree-walker");
    std::optional<QList<AccessibleNode>> nodes;
    {
        // The inner scope ends the walker, and its hold on the connection, before the name is
        // disconnected below.
        const Walker walker(QDBusConnection::connectToBus(address, name));
        const Reference registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
        QElapsedTimer waited;
        waited.start();
        // Qt registers its application with the registry shortly after the bus appears.
        while (!nodes && waited.elapsed() < 10000) {
            for (const Reference& application : walker.children(registry)) {
                if (walker.pid(application.service) == pid) {
                    // Set as soon as the process is found, even if no window matches, which also
                    // ends the waiting.
                    nodes.emplace();
                    for (const Reference& window : walker.children(application)) {
                        if (windowName.isEmpty() || walker.property(window, "Name") == windowName)
                            walker.walk(window, {}, *nodes);
                    }
                }
            }
            if (!nodes)
                QThread::msleep(50);
        }
    }
    // Without this the name would stay taken, and the next connectToBus would hand back this
    // connection whatever address it was given.
    QDBusConnection::disconnectFromBus(name);
    return nodes;
}

} // namespace

// Gives, say, `window "Kelvora" / panel / push button at 10,20 80x24 showing "Save"`. The numbers
// are filled into their own literal before joining, so a "%1" in an object's name stays as it is.
QString AccessibleNode::where() const
{
    QString text = (ancestors + QStringList{role}).join(QStringLiteral(" / ")) +
                   QStringLiteral(" at %1,%2 %3x%4").arg(extents.x()).arg(extents.y()).arg(extents.width()).arg(extents.height());
    if (!texts.isEmpty())
        text += QStringLiteral(" showing \"") + texts.join(QStringLiteral("\", \"")) + QLatin1Char('"');
    return text;
}

std::optional<QList<AccessibleNode>> walkOwnAccessibleTree(const QString& address)
{
    return walkAccessibleTree(address, QCoreApplication::applicationPid());
}

// Returns only when the walk is over, but other events of this thread are handled meanwhile, so
// the caller's objects may change during the call.
std::optional<QList<AccessibleNode>> walkAccessibleTree(const QString& address, qint64 pid, const QString& windowName)
{
    QFutureWatcher<std::optional<QList<AccessibleNode>>> watcher;
    QEventLoop loop;
    // Connected before the future is set, so that the end of a quick walk is not missed.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(walk, address, pid, windowName));
    // A walk that ends between this check and exec() still stops the loop, because `finished` is
    // delivered through this thread's event queue.
    if (!watcher.isFinished())
        loop.exec();
    return watcher.result();
}

namespace {

// Runs `ask` with a connection of its own to the bus at `address`, from a thread of its own as
// the walk does: this process answers the call.
template<typename Result>
Result askFromOwnThread(const QString& address, const std::function<Result(const Walker&)>& ask)
{
    // Captures copies, so the job does not depend on the caller's variables.
    const auto run = [address, ask] {
        const QString name = QStringLiteral("accessible-action-caller");
        // Lets the answer outlive the connection's scope without Result having to be
        // default-constructed first.
        std::optional<Result> result;
        {
            const Walker caller(QDBusConnection::connectToBus(address, name));
            result = ask(caller);
        }
        QDBusConnection::disconnectFromBus(name);
        return *result;
    };
    QFutureWatcher<Result> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(run));
    if (!watcher.isFinished())
        loop.exec();
    return watcher.result();
}

const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");

} // namespace

// True takes a normal reply whose first value is true; an error or a timeout gives false.
bool doFirstAction(const QString& address, const AccessibleNode& node)
{
    return askFromOwnThread<bool>(address, [node](const Walker& caller) {
        const QDBusMessage reply = caller.call({node.service, node.path}, actionInterface, QStringLiteral("DoAction"), {0});
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
               reply.arguments().constFirst().toBool();
    });
}

bool doFirstActionOf(const QString& address, qint64 pid, const QString& role, const QString& name)
{
    // A program that is never listed counts as one with no objects. Where several objects share
    // role and name, the first in depth-first order is used.
    for (const AccessibleNode& node : walkAccessibleTree(address, pid).value_or(QList<AccessibleNode>())) {
        if (node.role == role && node.name == name)
            return doFirstAction(address, node);
    }
    return false;
}

// An empty list stands both for an object without actions and for a call that failed.
QStringList actionNames(const QString& address, const AccessibleNode& node)
{
    return askFromOwnThread<QStringList>(address, [node](const Walker& caller) {
        QStringList names;
        const QDBusMessage reply = caller.call({node.service, node.path}, actionInterface, QStringLiteral("GetActions"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return names;
        // Each action as (name, description, key binding).
        const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString name, description, keys;
            list.beginStructure();
            // All three strings have to be read to get past the structure, though only the name is
            // kept.
            list >> name >> description >> keys;
            list.endStructure();
            names.append(name);
        }
        list.endArray();
        return names;
    });
}

// Compares whole role names, case included, so "Push Button" would not match.
bool isControlRole(const QString& role)
{
    static const QSet<QString> controls{
        QStringLiteral("push button"), QStringLiteral("toggle button"), QStringLiteral("check box"),
        QStringLiteral("radio button"), QStringLiteral("switch"), QStringLiteral("combo box"),
        QStringLiteral("slider"), QStringLiteral("spin button"), QStringLiteral("text"),
        QStringLiteral("entry"), QStringLiteral("password text"), QStringLiteral("list item"),
        QStringLiteral("page tab"), QStringLiteral("menu item"), QStringLiteral("check menu item"),
        QStringLiteral("radio menu item"), QStringLiteral("link"), QStringLiteral("tree item")};
    return controls.contains(role);
}
