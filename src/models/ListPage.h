#pragma once

#include <QList>
#include <optional>

#include "models/WireCoding.h"

// One page of a list the backend returns under "items", with its optional counts.
template <typename Item>
struct ListPage : WireRecord<ListPage<Item>> {
    QList<Item> items;
    std::optional<qint64> count;
    std::optional<qint64> offset;
    std::optional<qint64> limit;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("items", record.items);
        coder("count", record.count);
        coder("offset", record.offset);
        coder("limit", record.limit);
    }

    bool operator==(const ListPage&) const = default;
};
