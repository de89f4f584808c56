#pragma once

#include <QTest>

#include "support/FakeUrlOpener.h"
#include "support/QuickWindowHost.h"
#include "views/settings/SupportSettingsView.h"

// The Support page of the program at version 2.0 (200) on a window of its own, the mail handler
// faked. shown(): its window is on the screen.
struct SupportPage {
    FakeUrlOpener opener;
    SupportSettingsView model{opener, QStringLiteral("2.0"), QStringLiteral("200")};
    QuickWindowHost host{QStringLiteral("views/settings/SupportSettingsView.qml"),
                         QVariantMap{{"viewModel", QVariant::fromValue(&model)}}, QSize(740, 600)};

    bool shown() { return host.root() && QTest::qWaitForWindowExposed(&host.window, 10000); }
};
