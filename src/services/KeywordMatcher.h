#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// Finds which of a fixed set of lower-case keywords occur as substrings in the lower-cased form of
// a text, in one walk over the text (an Aho–Corasick automaton that lower-cases as it reads), so
// the cost grows with the text and not with the number of keywords. Matching is by UTF-16 units,
// with the same result as searching QString::toLower() of the text. Keywords made of ASCII
// characters only are supported (a keyword with another character is never found), up to some
// thousands.
class KeywordMatcher {
public:
    explicit KeywordMatcher(const QStringList& keywords);

    // found[i] is true when keywords[i] occurs in the texts joined by blanks.
    std::vector<bool> find(const QList<QStringView>& texts) const;

private:
    static constexpr int rootState = 0;
    static constexpr quint16 outputFlag = 0x8000;
    // The column of U+0130, whose lower case is "i" and a combining dot.
    static constexpr quint8 dottedCapitalI = 0xFF;

    int addKeyword(const QString& keyword);
    void linkFailures();
    void packTable();
    void mapUnits();

    // The column of each ASCII character that occurs in some keyword; 0 stands for every other one.
    std::vector<quint8> m_column;
    int m_columns = 1;
    // The column of each UTF-16 unit after lower-casing it.
    std::vector<quint8> m_unitColumn;
    // The trie and then the complete transitions, as ints while building.
    std::vector<int> m_building;
    // m_next[state * m_columns + column]: the state after reading a character of that column, with
    // outputFlag set when some keyword ends there.
    std::vector<quint16> m_next;
    // The keywords that end at each state, those of its shorter suffixes included.
    std::vector<std::vector<int>> m_endingHere;
    int m_keywordCount = 0;
};
