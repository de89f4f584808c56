/*
 * Lets callers that hold a UrlOpener open links through the desktop.
 */
#pragma once

#include "platform/UrlOpener.h"

// xdg-open, through QDesktopServices.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};
