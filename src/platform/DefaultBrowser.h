#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Which web browser the desktop opens web addresses with.
class DefaultBrowser {
public:
    struct Browser {
        // The browser's identifier as the rest of the program knows it (see ContextApplications).
        QString bundleId;
        // The name its desktop entry gives; empty when it gives none.
        QString name;
    };

    virtual ~DefaultBrowser() = default;
    // Looks the browser up without blocking; `completion` runs later on the main thread, with
    // nothing when the desktop names none, unless `context` is gone by then.
    virtual void lookUp(QObject* context, std::function<void(std::optional<Browser>)> completion) = 0;
};
