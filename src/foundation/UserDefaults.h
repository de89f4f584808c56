#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

QT_FORWARD_DECLARE_CLASS(QJsonObject)
QT_FORWARD_DECLARE_CLASS(QJsonValue)

// A typed key-value store in one JSON file, written atomically after every change.
// Each value keeps the type it was written with (bool, integer, double, string, data), so a
// reader asking for another type gets nothing and falls back to its default.
//
// An unreadable file (not JSON, truncated, not an object) is moved aside under a new name and
// the store starts empty; entries that are not well-formed are dropped and the rest kept.
// What happened is reported through loadProblems(), for the owner to log under its own tag.
class UserDefaults {
public:
    enum class Type { Bool, Integer, Double, String, Data };

    // The standard store of the process: Paths::configDirectory()/"defaults.json".
    static UserDefaults& standard();
    // Installs `defaults` as standard() (tests); nullptr restores the file-backed one.
    static void setStandard(UserDefaults* defaults);

    explicit UserDefaults(QString filePath);

    QString filePath() const { return m_filePath; }
    QStringList loadProblems() const { return m_loadProblems; }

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

private:
    struct Value {
        Type type;
        QVariant value;
    };
    bool set(const QString& key, Value value);
    std::optional<Value> value(const QString& key, Type type) const;
    void load();
    void moveAside(const QString& whatIsWrong);
    bool save() const;
    QJsonObject toJson() const;
    static QJsonValue toJson(const Value& value);
    static std::optional<Value> fromJson(const QJsonValue& entry);

    QString m_filePath;
    QMap<QString, Value> m_values;
    QStringList m_loadProblems;
    // Set when a file that could not be read stays where it is: it is never overwritten.
    bool m_writeBlocked = false;
};
