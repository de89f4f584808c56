#pragma once

#include <QList>
#include <optional>

#include "models/WireCoding.h"

// A list the backend returns under "items" with its optional count, without paging fields.
template <typename Item>
struct ItemList : WireRecord<ItemList<Item>> {
    QList<Item> items;
    std::optional<qint64> count;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("items", record.items);
        coder("count", record.count);
    }

    bool operator==(const ItemList&) const = default;
};
