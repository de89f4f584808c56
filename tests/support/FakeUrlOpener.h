#pragma once

#include <QList>

#include "platform/UrlOpener.h"

// Records the addresses it was asked to open; answers `succeeds`.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return succeeds;
    }

    QList<QUrl> opened;
    bool succeeds = true;
};
