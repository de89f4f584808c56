#pragma once

#include "platform/DefaultBrowser.h"

// Asks xdg-settings for the default browser's desktop entry, and reads the entry's name.
// xdg-settings runs a shell script that may take a second or hang: it is killed after
// `timeoutMs`, and anything but a plain desktop id counts as no answer.
class XdgDefaultBrowser final : public DefaultBrowser {
public:
    explicit XdgDefaultBrowser(int timeoutMs = 1000) : m_timeoutMs(timeoutMs) {}

    void lookUp(QObject* context, std::function<void(std::optional<Browser>)> completion) override;

    // The browser that a desktop id (with or without ".desktop") names, or nothing for an id
    // that is not a plain file name.
    static std::optional<Browser> browserForDesktopId(const QString& desktopId);
    // The plain "Name=" of a desktop entry's main group, on one line.
    static QString nameOfDesktopEntry(const QByteArray& contents);

private:
    int m_timeoutMs;
};
