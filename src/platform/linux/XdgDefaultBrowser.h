#pragma once

#include "platform/DefaultBrowser.h"

// Reads the default browser from the desktop's MIME association lists (mimeapps.list and the
// files beside it), the way the desktop's own "open this address" finds it: the handler of
// http addresses, else of https addresses; with none named, an installed application that
// declares it handles them. Only files are read, so the answer comes at once and is the same
// every time.
class XdgDefaultBrowser final : public DefaultBrowser {
public:
    void lookUp(QObject* context, std::function<void(std::optional<Browser>)> completion) override;

    // The browser that a desktop id (with or without ".desktop") names, or nothing for an id
    // that is not a plain file name.
    static std::optional<Browser> browserForDesktopId(const QString& desktopId);
    // The plain "Name=" of a desktop entry's main group, on one line.
    static QString nameOfDesktopEntry(const QByteArray& contents);
};
