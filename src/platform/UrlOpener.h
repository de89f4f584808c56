#pragma once

#include <QUrl>

// Opens an address in the desktop's handler for it (the browser for web addresses).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // The desktop's own handlers, for screens that open addresses where they are built.
    static UrlOpener& shared();
    // False when no handler took the address.
    virtual bool open(const QUrl& url) = 0;
};
