#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// Finds which of a fixed set of keywords occur in a text as substrings, in one walk over the text
// (an Aho–Corasick automaton), so the cost grows with the text and not with the number of
// keywords. Matching is by UTF-16 units and case-sensitive; keywords made of ASCII characters
// only are supported (a keyword with another character is never found).
class KeywordMatcher {
public:
    explicit KeywordMatcher(const QStringList& keywords);

    // found[i] is true when keywords[i] occurs in `text`.
    std::vector<bool> find(const QString& text) const;

private:
    static constexpr int rootState = 0;

    int addKeyword(const QString& keyword);
    void linkFailures();

    // Characters that occur in some keyword, each mapped to a column; 0 stands for every other one.
    std::vector<quint8> m_column;
    int m_columns = 1;
    // m_next[state * m_columns + column]: the state after reading a character of that column.
    std::vector<int> m_next;
    // The keywords that end at each state, those of its shorter suffixes included.
    std::vector<std::vector<int>> m_endingHere;
    int m_keywordCount = 0;
};
