#include "services/KeywordMatcher.h"

#include <QChar>
#include <QtGlobal>
#include <deque>

namespace {
constexpr int asciiRange = 128;
constexpr int unitRange = 0x10000;
constexpr int noState = -1;
constexpr char16_t capitalIWithDot = 0x0130;
} // namespace

KeywordMatcher::KeywordMatcher(const QStringList& keywords)
    : m_column(asciiRange, 0), m_keywordCount(int(keywords.size()))
{
    for (const QString& keyword : keywords)
        for (QChar c : keyword)
            if (c.unicode() < asciiRange && m_column[c.unicode()] == 0)
                m_column[c.unicode()] = quint8(m_columns++);
    Q_ASSERT(m_columns < dottedCapitalI);
    m_building.assign(m_columns, noState);
    m_endingHere.emplace_back();
    for (int index = 0; index < keywords.size(); ++index) {
        const int end = addKeyword(keywords[index]);
        if (end != noState)
            m_endingHere[end].push_back(index);
    }
    linkFailures();
    packTable();
    mapUnits();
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
        const size_t edge = size_t(state) * m_columns + m_column[c.unicode()];
        if (m_building[edge] == noState) {
            m_building[edge] = int(m_endingHere.size());
            m_endingHere.emplace_back();
            m_building.resize(m_building.size() + m_columns, noState);
        }
        state = m_building[edge];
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
        int& next = m_building[column];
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
            int& next = m_building[size_t(state) * m_columns + column];
            const int fallback = m_building[size_t(failure[state]) * m_columns + column];
            if (next == noState) {
                next = fallback;
            } else {
                failure[next] = fallback;
                queue.push_back(next);
            }
        }
    }
}

// Small enough to stay in the cache; hundreds of keywords make a few thousand states.
void KeywordMatcher::packTable()
{
    if (m_endingHere.size() >= outputFlag)
        qFatal("KeywordMatcher: too many keywords");
    m_next.reserve(m_building.size());
    for (int target : m_building)
        m_next.push_back(quint16(target) | (m_endingHere[target].empty() ? 0 : outputFlag));
    m_building = {};
}

// Lower-casing as QString::toLower() does it: each unit by its own simple mapping (a surrogate maps
// to itself, and no character outside the BMP lower-cases to ASCII), but for the one character
// whose full mapping is longer. Only what becomes ASCII can take part in a match.
void KeywordMatcher::mapUnits()
{
    m_unitColumn.resize(unitRange);
    for (int unit = 0; unit < unitRange; ++unit) {
        const char32_t lower = QChar::toLower(char32_t(unit));
        m_unitColumn[unit] = lower < asciiRange ? m_column[lower] : 0;
    }
    m_unitColumn[capitalIWithDot] = dottedCapitalI;
}

std::vector<bool> KeywordMatcher::find(const QList<QStringView>& texts) const
{
    std::vector<bool> found(m_keywordCount, false);
    const quint16* next = m_next.data();
    const quint8* columnOf = m_unitColumn.data();
    const size_t columns = size_t(m_columns);
    // The state stays in a register: each step depends on the one before.
    quint16 state = rootState;
    const auto step = [&](quint16 current, quint8 column) {
        const quint16 reached = next[size_t(current & ~outputFlag) * columns + column];
        if (reached & outputFlag) [[unlikely]]
            for (int keyword : m_endingHere[reached & ~outputFlag])
                found[keyword] = true;
        return reached;
    };
    for (qsizetype part = 0; part < texts.size(); ++part) {
        if (part > 0)
            state = step(state, m_column[' ']);
        for (const QChar c : texts[part]) {
            const quint8 column = columnOf[c.unicode()];
            if (column != dottedCapitalI) [[likely]] {
                state = step(state, column);
            } else {
                state = step(state, m_column['i']);
                state = step(state, 0); // the combining dot
            }
        }
    }
    return found;
}
