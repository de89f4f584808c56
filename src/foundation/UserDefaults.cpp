#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <limits>

#include "foundation/Files.h"
#include "foundation/Paths.h"
#include "foundation/Scheduler.h"

namespace {

std::atomic<UserDefaults*> installedStandard{nullptr};

const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");

struct TypeName {
    UserDefaults::Type type;
    QLatin1String name;
};
constexpr TypeName kTypeNames[] = {
    {UserDefaults::Type::Bool, QLatin1String("bool")},
    {UserDefaults::Type::Integer, QLatin1String("integer")},
    {UserDefaults::Type::Double, QLatin1String("double")},
    {UserDefaults::Type::String, QLatin1String("string")},
    {UserDefaults::Type::Data, QLatin1String("data")},
};

QLatin1String typeName(UserDefaults::Type type)
{
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type)
            return entry.name;
    }
    Q_UNREACHABLE();
}

std::optional<UserDefaults::Type> typeNamed(const QString& name)
{
    for (const TypeName& entry : kTypeNames) {
        if (entry.name == name)
            return entry.type;
    }
    return std::nullopt;
}

// JSON numbers are doubles: integers travel as decimal text so that all 64 bits survive.
std::optional<qint64> integerFromJson(const QJsonValue& value)
{
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,19}$"));
    if (value.isString() && decimal.match(value.toString()).hasMatch()) {
        bool ok = false;
        const qint64 integer = value.toString().toLongLong(&ok);
        return ok ? std::optional(integer) : std::nullopt;
    }
    // A plain number (a hand-edited file) is taken while it is exact.
    constexpr double kExactLimit = 9007199254740992.0; // 2^53
    if (value.isDouble() && std::trunc(value.toDouble()) == value.toDouble()
        && std::fabs(value.toDouble()) <= kExactLimit)
        return qint64(value.toDouble());
    return std::nullopt;
}

// JSON has no NaN or infinities; they travel as text.
QJsonValue doubleToJson(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return value;
}

std::optional<double> doubleFromJson(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    const QString text = value.toString();
    if (text == u"nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == u"inf")
        return std::numeric_limits<double>::infinity();
    if (text == u"-inf")
        return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

std::optional<QByteArray> dataFromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                  QByteArray::Base64Encoding
                                                      | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// The JSON object `bytes` hold; nothing, with `whatIsWrong` set, when they hold none.
std::optional<QJsonObject> parseObject(const QByteArray& bytes, QString* whatIsWrong = nullptr)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    QString problem;
    if (error.error != QJsonParseError::NoError)
        problem = QStringLiteral("was not valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset);
    else if (!document.isObject())
        problem = QStringLiteral("did not hold a JSON object");
    if (problem.isEmpty())
        return document.object();
    if (whatIsWrong)
        *whatIsWrong = problem;
    return std::nullopt;
}

// A double that holds a whole number in range reads as an integer.
std::optional<qint64> integralDouble(double value)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(value) || std::trunc(value) != value || value < -kLimit || value >= kLimit)
        return std::nullopt;
    return qint64(value);
}

// `bytes` with the value of each entry whose key `matches` emptied, found the way the store
// writes an entry ("<key>": {"type": ..., "value": "<text>"}) in text that need not parse: a
// value cut short by the end of the file is emptied to the end. Every other byte stays.
QByteArray withValuesEmptied(const QByteArray& bytes, const std::function<bool(const QString& key)>& matches)
{
    static const QRegularExpression entry(
        QStringLiteral(R"RE("((?:[^"\\]|\\.)*)"\s*:\s*\{[^{}]*?"value"\s*:\s*"([^"]*))RE"));
    const QString text = QString::fromLatin1(bytes);
    QString kept;
    qsizetype from = 0;
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!matches(match.captured(1)) || match.capturedLength(2) == 0)
            continue;
        kept += QStringView(text).mid(from, match.capturedStart(2) - from);
        from = match.capturedEnd(2);
    }
    if (from == 0)
        return bytes;
    kept += QStringView(text).mid(from);
    return kept.toLatin1();
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    if (UserDefaults* defaults = installedStandard.load())
        return *defaults;
    static UserDefaults fileBacked(Paths::configDirectory() + QStringLiteral("/defaults.json"));
    return fileBacked;
}

void UserDefaults::setStandard(UserDefaults* defaults)
{
    installedStandard.store(defaults);
}

UserDefaults::UserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
{
    load();
}

// The copy becomes a file of its own: a file broken in place after the end of the store (by
// hand, by another program) then leaves it whole.
UserDefaults::~UserDefaults()
{
    if (!m_writeBlocked && Files::sameFile(m_filePath, lastGoodPath()))
        Files::writeAtomically(lastGoodPath(), encoded());
}

bool UserDefaults::contains(const QString& key) const
{
    return m_values.contains(key);
}

std::optional<UserDefaults::Type> UserDefaults::typeOf(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return it->type;
}

QStringList UserDefaults::keys() const
{
    return m_values.keys();
}

std::optional<UserDefaults::Value> UserDefaults::value(const QString& key, Type type) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->type != type)
        return std::nullopt;
    return *it;
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    if (auto stored = value(key, Type::Bool))
        return stored->value.toBool();
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    if (auto stored = value(key, Type::Integer))
        return stored->value.toLongLong();
    if (auto stored = value(key, Type::Double))
        return integralDouble(stored->value.toDouble());
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    if (auto stored = value(key, Type::Double))
        return stored->value.toDouble();
    if (auto stored = value(key, Type::Integer))
        return double(stored->value.toLongLong());
    return std::nullopt;
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    if (auto stored = value(key, Type::String))
        return stored->value.toString();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    if (auto stored = value(key, Type::Data))
        return stored->value.toByteArray();
    return std::nullopt;
}

bool UserDefaults::setBool(const QString& key, bool value)
{
    return set(key, {Type::Bool, value});
}

bool UserDefaults::setInteger(const QString& key, qint64 value)
{
    return set(key, {Type::Integer, QVariant::fromValue<qlonglong>(value)});
}

bool UserDefaults::setDouble(const QString& key, double value)
{
    return set(key, {Type::Double, value});
}

bool UserDefaults::setString(const QString& key, const QString& value)
{
    return set(key, {Type::String, value});
}

bool UserDefaults::setData(const QString& key, const QByteArray& value)
{
    return set(key, {Type::Data, value});
}

bool UserDefaults::remove(const QString& key)
{
    m_values.remove(key);
    return save();
}

bool UserDefaults::set(const QString& key, Value value)
{
    m_values.insert(key, std::move(value));
    return save();
}

void UserDefaults::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        recoverFrom(QStringLiteral("could not be opened (%1)").arg(file.errorString()), std::nullopt);
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QString whatIsWrong;
    const std::optional<QJsonObject> object = parseObject(bytes, &whatIsWrong);
    if (!object) {
        const std::optional<QString> movedTo = moveAside();
        recoverFrom(movedTo ? whatIsWrong : whatIsWrong + QStringLiteral(" and could not be moved aside"), movedTo);
        return;
    }
    const QStringList dropped = take(*object);
    if (dropped.isEmpty()) {
        keepLastGood(bytes);
        return;
    }
    m_loadProblems.append(QStringLiteral("The settings file %1 had malformed entries, which were dropped: %2.")
                              .arg(m_filePath, dropped.join(QStringLiteral(", "))));
}

// Takes every well-formed entry of `object`; the keys of the others.
QStringList UserDefaults::take(const QJsonObject& object)
{
    QStringList dropped;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (std::optional<Value> value = fromJson(it.value()))
            m_values.insert(it.key(), *value);
        else
            dropped.append(it.key());
    }
    return dropped;
}

// Keeps what loaded well for a start that finds the file unreadable, in a file of its own; a
// copy of its own that is the same already is left alone.
void UserDefaults::keepLastGood(const QByteArray& bytes)
{
    QFile copy(lastGoodPath());
    if (!Files::sameFile(m_filePath, lastGoodPath()) && copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes)
        return;
    QString error;
    if (!Files::writeAtomically(lastGoodPath(), bytes, &error))
        m_loadProblems.append(QStringLiteral("No copy of the settings could be kept: ") + error);
}

// After the file could not be read: starts from the last good copy, puts it back in the file's
// place when the unreadable file was moved away (so that the next start finds it even when
// nothing changes), and says what happened. A file left in place is never overwritten.
void UserDefaults::recoverFrom(const QString& whatIsWrong, std::optional<QString> movedTo)
{
    m_writeBlocked = !movedTo;
    const bool restored = restoreLastGood();
    m_unreadable = UnreadableFile{movedTo, restored ? std::optional(lastGoodPath()) : std::nullopt};
    const QString where = movedTo ? QStringLiteral("it was moved to %1").arg(*movedTo)
                                  : QStringLiteral("it was left in place and changes will not be saved");
    const QString start = restored ? QStringLiteral("the settings start from %1").arg(lastGoodPath())
                                   : QStringLiteral("the settings start empty");
    m_loadProblems.append(
        QStringLiteral("The settings file %1 %2; %3, and %4.").arg(m_filePath, whatIsWrong, where, start));
    if (restored && movedTo) {
        if (const std::optional<QString> error = write())
            m_loadProblems.append(QStringLiteral("The restored settings could not be written back: ") + *error);
    }
}

// Renames the unreadable file to "<name>.unreadable-<time>", a name not taken yet, so that
// nothing is lost and the next write starts a fresh file. Where it went, if it could be moved.
std::optional<QString> UserDefaults::moveAside()
{
    const QString stamp = Scheduler::shared().now().toLocalTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QString base = m_filePath + QStringLiteral(".unreadable-") + stamp;
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString target = attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        if (QFileInfo::exists(target))
            continue;
        // QFile::rename never replaces an existing file.
        if (QFile::rename(m_filePath, target))
            return target;
        if (!QFileInfo::exists(target))
            break;
    }
    return std::nullopt;
}

// The values of the last good copy, when it is there and still reads.
bool UserDefaults::restoreLastGood()
{
    QFile copy(lastGoodPath());
    if (!copy.open(QIODevice::ReadOnly))
        return false;
    const std::optional<QJsonObject> object = parseObject(copy.readAll());
    if (!object)
        return false;
    take(*object);
    return true;
}

bool UserDefaults::save() const
{
    const std::optional<QString> error = write();
    if (m_saveObserver)
        m_saveObserver(error);
    return !error;
}

// Writes every value; why it could not, if it could not.
std::optional<QString> UserDefaults::write() const
{
    if (m_writeBlocked)
        return QStringLiteral("the settings file %1 could not be read and is left as it was").arg(m_filePath);
    QString error;
    const QByteArray bytes = encoded();
    if (!Files::makeFolder(QFileInfo(m_filePath).absolutePath(), &error)
        || !Files::writeAtomically(m_filePath, bytes, &error))
        return error;
    followWithLastGood(bytes);
    return std::nullopt;
}

// After a save the copy holds what was saved, so that a start that finds the file unreadable
// goes back to the last save rather than to the last start, and what a save deleted stays
// deleted there too. A second name of the new file costs no second write of its bytes; where
// the file system has no hard links, a copy is written. A copy that cannot follow is removed
// rather than left behind.
void UserDefaults::followWithLastGood(const QByteArray& bytes) const
{
    if (!Files::link(m_filePath, lastGoodPath()) && !Files::writeAtomically(lastGoodPath(), bytes))
        QFile::remove(lastGoodPath());
}

QByteArray UserDefaults::encoded() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

// The files this store's loads moved aside, by the names moveAside() gives them.
QStringList UserDefaults::movedAsideFiles() const
{
    const QFileInfo file(m_filePath);
    const QRegularExpression name(QStringLiteral("^%1\\.unreadable-\\d{8}-\\d{6}(-\\d+)?$")
                                      .arg(QRegularExpression::escape(file.fileName())));
    QStringList paths;
    for (const QString& entry : Files::listFiles(file.absolutePath()).value_or(QStringList())) {
        if (name.match(entry).hasMatch())
            paths.append(file.absoluteDir().filePath(entry));
    }
    return paths;
}

bool UserDefaults::eraseFromMovedAside(const std::function<bool(const QString& key)>& matches) const
{
    bool erased = true;
    for (const QString& path : movedAsideFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            erased = false;
            continue;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        const QByteArray kept = withValuesEmptied(bytes, matches);
        if (kept != bytes && !Files::writeAtomically(path, kept))
            erased = false;
    }
    return erased;
}

QJsonObject UserDefaults::toJson() const
{
    QJsonObject object;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        object.insert(it.key(), QJsonObject{{kType, typeName(it->type)}, {kValue, toJson(*it)}});
    return object;
}

QJsonValue UserDefaults::toJson(const Value& value)
{
    switch (value.type) {
    case Type::Bool:
        return value.value.toBool();
    case Type::Integer:
        return QString::number(value.value.toLongLong());
    case Type::Double:
        return doubleToJson(value.value.toDouble());
    case Type::String:
        return value.value.toString();
    case Type::Data:
        return QString::fromLatin1(value.value.toByteArray().toBase64());
    }
    Q_UNREACHABLE();
}

std::optional<UserDefaults::Value> UserDefaults::fromJson(const QJsonValue& entry)
{
    const QJsonObject object = entry.toObject();
    const std::optional<Type> type = typeNamed(object.value(kType).toString());
    const QJsonValue value = object.value(kValue);
    if (!entry.isObject() || !type)
        return std::nullopt;
    switch (*type) {
    case Type::Bool:
        return value.isBool() ? std::optional(Value{*type, value.toBool()}) : std::nullopt;
    case Type::Integer:
        if (auto integer = integerFromJson(value))
            return Value{*type, QVariant::fromValue<qlonglong>(*integer)};
        return std::nullopt;
    case Type::Double:
        if (auto number = doubleFromJson(value))
            return Value{*type, *number};
        return std::nullopt;
    case Type::String:
        return value.isString() ? std::optional(Value{*type, value.toString()}) : std::nullopt;
    case Type::Data:
        if (auto bytes = dataFromJson(value))
            return Value{*type, *bytes};
        return std::nullopt;
    }
    return std::nullopt;
}
