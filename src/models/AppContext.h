#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The application in front, as far as the context actions need it.
struct AppInfo {
    QString name;
    QString bundleIdentifier;
    qint64 processIdentifier = 0;
};

// What the frontmost application shows: its selection, the page it has open.
struct AppContext {
    AppInfo frontmostApp;
    std::optional<QString> selectedText;
    std::optional<QUrl> browserURL;
};
