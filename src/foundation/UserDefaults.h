#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

QT_FORWARD_DECLARE_CLASS(QJsonObject)
QT_FORWARD_DECLARE_CLASS(QJsonValue)

// A typed key-value store in one JSON file, written atomically after every change.
// Each value keeps the type it was written with (bool, integer, double, string, data), so a
// reader asking for another type gets nothing and falls back to its default.
//
// "<file>.last-good" holds what the file held after its last save and its last load that read
// it well: while the store lives it is a second name of the file (a hard link, so that a save
// writes its bytes once), and a file of its own from the next start or from the end of the
// store on, so that a file later broken in place leaves the copy whole. An unreadable file (not
// JSON, truncated, not an object) is moved aside under a new name and the store starts from
// that copy, or empty when there is none; entries that are not well-formed are dropped and the
// rest kept. What happened is reported through loadProblems(), for the owner to log under its
// own tag, and unreadableFile(), for the user to be told.
//
// A write that fails (a full or read-only disk) leaves the file as it was and keeps the value in
// memory; the next write that works saves every value. The save observer hears of each outcome.
class UserDefaults {
public:
    enum class Type { Bool, Integer, Double, String, Data };

    // What the load did with a file it could not read.
    struct UnreadableFile {
        // Where the file was moved; nothing when it stays in place (and is never overwritten).
        std::optional<QString> movedTo;
        // The copy the values came from; nothing when the store started empty.
        std::optional<QString> restoredFrom;
    };

    // Called after every attempt to write the file: nothing when it was written, else why not.
    using SaveObserver = std::function<void(const std::optional<QString>& error)>;

    // The standard store of the process: Paths::configDirectory()/"defaults.json".
    static UserDefaults& standard();
    // Installs `defaults` as standard() (tests); nullptr restores the file-backed one.
    static void setStandard(UserDefaults* defaults);

    explicit UserDefaults(QString filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    QString filePath() const { return m_filePath; }
    // The copy of the file as its last save wrote it, or its last load read it well.
    QString lastGoodPath() const { return m_filePath + QStringLiteral(".last-good"); }
    QStringList loadProblems() const { return m_loadProblems; }
    std::optional<UnreadableFile> unreadableFile() const { return m_unreadable; }
    void setSaveObserver(SaveObserver observer) { m_saveObserver = std::move(observer); }

    bool contains(const QString& key) const;
    std::optional<Type> typeOf(const QString& key) const;
    QStringList keys() const;

    // Typed reads: nothing when the key is absent or holds a value of another type.
    // integer() also takes a double without fraction, double() also takes an integer.
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    // Typed writes; each one rewrites the file atomically. Returns false when the file could
    // not be written (the value is kept in memory).
    bool setBool(const QString& key, bool value);
    bool setInteger(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setString(const QString& key, const QString& value);
    bool setData(const QString& key, const QByteArray& value);
    bool remove(const QString& key);

    // Empties, in every file that a load moved aside as unreadable, the value of each entry
    // whose key `matches`, as far as the broken text still shows it; the rest of those files
    // stays as it was. False when a file that holds such a value could not be rewritten.
    bool eraseFromMovedAside(const std::function<bool(const QString& key)>& matches) const;

private:
    struct Value {
        Type type;
        QVariant value;
    };
    bool set(const QString& key, Value value);
    std::optional<Value> value(const QString& key, Type type) const;
    void load();
    QStringList take(const QJsonObject& object);
    void keepLastGood(const QByteArray& bytes);
    void followWithLastGood(const QByteArray& bytes) const;
    QStringList movedAsideFiles() const;
    void recoverFrom(const QString& whatIsWrong, std::optional<QString> movedTo);
    std::optional<QString> moveAside();
    bool restoreLastGood();
    bool save() const;
    std::optional<QString> write() const;
    QByteArray encoded() const;
    QJsonObject toJson() const;
    static QJsonValue toJson(const Value& value);
    static std::optional<Value> fromJson(const QJsonValue& entry);

    QString m_filePath;
    QMap<QString, Value> m_values;
    QStringList m_loadProblems;
    std::optional<UnreadableFile> m_unreadable;
    SaveObserver m_saveObserver;
    // Set when a file that could not be read stays where it is: it is never overwritten.
    bool m_writeBlocked = false;
};
