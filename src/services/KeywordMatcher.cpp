#include "services/KeywordMatcher.h"

#include <deque>

namespace {
constexpr int asciiRange = 128;
constexpr int noState = -1;
} // namespace

KeywordMatcher::KeywordMatcher(const QStringList& keywords)
    : m_column(asciiRange, 0), m_keywordCount(int(keywords.size()))
{
    for (const QString& keyword : keywords)
        for (QChar c : keyword)
            if (c.unicode() < asciiRange && m_column[c.unicode()] == 0)
                m_column[c.unicode()] = quint8(m_columns++);
    m_next.assign(m_columns, noState);
    m_endingHere.emplace_back();
    for (int index = 0; index < keywords.size(); ++index) {
        const int end = addKeyword(keywords[index]);
        if (end != noState)
            m_endingHere[end].push_back(index);
    }
    linkFailures();
}

// The state at the end of the keyword's path in the trie, made as needed; noState for a keyword
// that cannot be matched.
int KeywordMatcher::addKeyword(const QString& keyword)
{
    if (keyword.isEmpty())
        return noState;
    int state = rootState;
    for (QChar c : keyword) {
        if (c.unicode() >= asciiRange)
            return noState;
        int& next = m_next[size_t(state) * m_columns + m_column[c.unicode()]];
        if (next == noState) {
            next = int(m_endingHere.size());
            m_endingHere.emplace_back();
            m_next.resize(m_next.size() + m_columns, noState);
            // `next` may dangle after the resize: read the new state from the table again.
        }
        state = m_next[size_t(state) * m_columns + m_column[c.unicode()]];
    }
    return state;
}

// Turns the trie into a complete transition table: a missing edge goes where the longest proper
// suffix that is also a trie path would go, and each state inherits the keywords of that suffix.
void KeywordMatcher::linkFailures()
{
    std::vector<int> failure(m_endingHere.size(), rootState);
    std::deque<int> queue;
    for (int column = 0; column < m_columns; ++column) {
        int& next = m_next[column];
        if (next == noState)
            next = rootState;
        else
            queue.push_back(next);
    }
    while (!queue.empty()) {
        const int state = queue.front();
        queue.pop_front();
        const std::vector<int>& inherited = m_endingHere[failure[state]];
        m_endingHere[state].insert(m_endingHere[state].end(), inherited.begin(), inherited.end());
        for (int column = 0; column < m_columns; ++column) {
            int& next = m_next[size_t(state) * m_columns + column];
            const int fallback = m_next[size_t(failure[state]) * m_columns + column];
            if (next == noState) {
                next = fallback;
            } else {
                failure[next] = fallback;
                queue.push_back(next);
            }
        }
    }
}

std::vector<bool> KeywordMatcher::find(const QString& text) const
{
    std::vector<bool> found(m_keywordCount, false);
    int state = rootState;
    const int* next = m_next.data();
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        const int column = unit < asciiRange ? m_column[unit] : 0;
        state = next[size_t(state) * m_columns + column];
        for (int keyword : m_endingHere[state])
            found[keyword] = true;
    }
    return found;
}
