/*
 * Edits the vocabulary list in the settings store and keeps only the text of the entry field
 * itself. Each edit reads the whole list, changes a copy and writes it back. The store's change
 * signal, relayed as wordsChanged, then tells the view. Without a store the list reads as empty
 * and edits do nothing.
 */
#include "views/VocabularyView.h"

#include <QSet>

#include "foundation/Text.h"

void VocabularyView::setSettings(AppSettings* settings)
{
    if (settings == m_settings)
        return;
    // A replaced store would otherwise go on raising wordsChanged here.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings)
        connect(m_settings, &AppSettings::customVocabularyChanged, this, &VocabularyView::wordsChanged);
    emit settingsChanged();
    emit wordsChanged();
}

void VocabularyView::setNewWord(const QString& word)
{
    if (word == m_newWord)
        return;
    m_newWord = word;
    emit newWordChanged();
}

bool VocabularyView::canAddWord() const
{
    return !trimmedNewWord().isEmpty();
}

QStringList VocabularyView::words() const
{
    return m_settings ? m_settings->customVocabulary() : QStringList();
}

void VocabularyView::addWord()
{
    const QString word = trimmedNewWord();
    if (word.isEmpty() || !m_settings)
        return;
    const QStringList vocabulary = m_settings->customVocabulary();
    if (!vocabulary.contains(word))
        m_settings->setCustomVocabulary(vocabulary + QStringList{word});
    // Runs for a duplicate too, so the field empties even when nothing was added.
    setNewWord(QString());
}

void VocabularyView::removeWord(const QString& word)
{
    if (!m_settings)
        return;
    QStringList vocabulary = m_settings->customVocabulary();
    vocabulary.removeAll(word);
    m_settings->setCustomVocabulary(vocabulary);
}

void VocabularyView::removeWords(const QList<int>& positions)
{
    if (!m_settings)
        return;
    // Positions refer to the list before any removal: 0 and 2 taken from a, b, c leave b. Removing
    // one at a time would shift the later ones.
    const QSet<int> removed(positions.cbegin(), positions.cend());
    QStringList kept;
    const QStringList vocabulary = m_settings->customVocabulary();
    for (int position = 0; position < vocabulary.size(); ++position) {
        if (!removed.contains(position))
            kept.append(vocabulary.at(position));
    }
    m_settings->setCustomVocabulary(kept);
}

QString VocabularyView::trimmedNewWord() const
{
    return Text::trimmedSpaces(m_newWord);
}
