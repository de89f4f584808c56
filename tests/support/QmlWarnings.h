#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QStringList>
#include <string>

// Every warning `engine` gives while this lives: a TypeError of a binding, an assignment that
// does not fit. A screen that writes none is one whose bindings hold up through the change.
class QmlWarnings {
public:
    explicit QmlWarnings(QQmlEngine& engine)
        : m_connection(QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& warnings) {
              for (const QQmlError& warning : warnings)
                  m_lines.append(warning.toString());
          }))
    {
    }
    ~QmlWarnings() { QObject::disconnect(m_connection); }
    QmlWarnings(const QmlWarnings&) = delete;
    QmlWarnings& operator=(const QmlWarnings&) = delete;

    const QStringList& lines() const { return m_lines; }
    // The first few, one a line, for a failure message.
    std::string summary() const { return m_lines.mid(0, 5).join('\n').toStdString(); }

private:
    QStringList m_lines;
    QMetaObject::Connection m_connection;
};
