#pragma once

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"

// A settings store over a file of its own, opened (and opened again) as the program would at
// each start.
class AppSettingsFixture : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("defaults.json")); }

    // A store as a previous run left it.
    void seed(const std::function<void(UserDefaults&)>& write)
    {
        UserDefaults previous(path());
        write(previous);
    }

    AppSettings& open()
    {
        defaults = std::make_unique<UserDefaults>(path());
        settings = std::make_unique<AppSettings>(*defaults, center);
        return *settings;
    }

    // What the file holds now, read by a fresh store.
    UserDefaults onDisk() const { return UserDefaults(path()); }

    void signIn(const QString& id) { center.post(QStringLiteral("userDidChange"), {{QStringLiteral("userId"), id}}); }
    void signOut() { center.post(QStringLiteral("userDidChange")); }

    QTemporaryDir dir;
    NotificationCenter center;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppSettings> settings;
};
