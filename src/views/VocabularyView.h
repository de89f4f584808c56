#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>

#include "models/AppSettings.h"

// The custom vocabulary pane: the words and phrases every dictation upload carries, edited in
// the settings store. A word is stored without the spaces around it, and once only.
class VocabularyView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VocabularyViewModel)
    Q_PROPERTY(AppSettings* settings READ settings WRITE setSettings NOTIFY settingsChanged REQUIRED)
    Q_PROPERTY(QString newWord READ newWord WRITE setNewWord NOTIFY newWordChanged)
    Q_PROPERTY(bool canAddWord READ canAddWord NOTIFY newWordChanged)
    Q_PROPERTY(QStringList words READ words NOTIFY wordsChanged)

public:
    using QObject::QObject;

    AppSettings* settings() const { return m_settings; }
    void setSettings(AppSettings* settings);
    QString newWord() const { return m_newWord; }
    void setNewWord(const QString& word);
    // The field holds more than white space.
    bool canAddWord() const;
    QStringList words() const;

    // Adds the field's text without the spaces and tabs around it, unless the list holds it
    // already (letter case counts), and empties the field; an empty text changes nothing.
    Q_INVOKABLE void addWord();
    // Removes every entry equal to `word`.
    Q_INVOKABLE void removeWord(const QString& word);
    // Removes the entries at these positions.
    Q_INVOKABLE void removeWords(const QList<int>& positions);

signals:
    void settingsChanged();
    void newWordChanged();
    void wordsChanged();

private:
    QString trimmedNewWord() const;

    QPointer<AppSettings> m_settings;
    QString m_newWord;
};
