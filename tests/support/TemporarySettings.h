#pragma once

#include <QTemporaryDir>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"

// A settings store of its own, in a temporary folder, announcing on its own notification centre.
struct TemporarySettings {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    NotificationCenter center;
    AppSettings settings{defaults, center};
};
