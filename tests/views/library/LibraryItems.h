#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <optional>

#include "models/ContentItem.h"

// Library items written the way tests read them: only the fields a case is about.
struct ItemSpec {
    QString id;
    std::optional<QString> title;
    std::optional<QString> type;
    std::optional<QStringList> aiTags;
    std::optional<QString> aiSummary;
    std::optional<QString> cleanText;
    std::optional<QString> rawText;
    std::optional<QString> createdAt;
    std::optional<qint64> wordCount;
    std::optional<QString> sourceUrl;

    ContentItem item() const
    {
        ContentItem item;
        item.id = id;
        item.title = title;
        item.type = type;
        item.aiTags = aiTags;
        item.aiSummary = aiSummary;
        item.cleanText = cleanText;
        item.rawText = rawText;
        item.createdAt = createdAt;
        item.wordCount = wordCount;
        item.sourceUrl = sourceUrl;
        return item;
    }
    QJsonObject json() const { return item().toJson(); }
};

inline QList<ContentItem> itemsOf(const QList<ItemSpec>& specs)
{
    QList<ContentItem> items;
    for (const ItemSpec& spec : specs)
        items.append(spec.item());
    return items;
}

// One page of the content list as the backend answers it.
inline QJsonObject contentPage(const QList<ItemSpec>& specs, qint64 offset = 0)
{
    QJsonArray items;
    for (const ItemSpec& spec : specs)
        items.append(spec.json());
    return {{"items", items}, {"count", items.size()}, {"offset", offset}, {"limit", 20}};
}

// A small library of every kind the page tells apart: typed, AI-tagged, tagged by the local
// tagger only (no or empty AI tags), untitled and untyped.
inline QList<ItemSpec> mixedLibrary()
{
    return {
        {"url-1", "Reading slowly", "url", QStringList{"Reading", "Focus"}, "Why slow reading sticks."},
        {"text-1", "Team notes", "text", QStringList{}, std::nullopt, "We ship python code to the backend weekly."},
        {"audio-1", "Morning briefing", "audio", QStringList{"News"}},
        {"listened-1", std::nullopt, "listened", std::nullopt, "A talk on deep focus.", std::nullopt,
         "Notes on machine learning and neural network training data."},
        {"email-1", "Invoice", "email", QStringList{"Finance", "reading"}},
        {"untyped-1", QString::fromUtf8("Caf\xC3\xA9 culture"), std::nullopt, QStringList{"Travel"}},
        {"EMAIL-1", "Shouting", "Email", QStringList{"Misc"}},
    };
}
