#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/SettingsPane.h"

// The keyboard settings of the desktop named by XDG_CURRENT_DESKTOP, through its own settings
// program when it is installed.
class DesktopSettingsPane final : public SettingsPane {
public:
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };
    // Whether a program of that name is on the PATH.
    using Finder = std::function<bool(const QString& program)>;
    using Launcher = std::function<void(const Command& command)>;

    DesktopSettingsPane(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                        Finder installed = isOnPath, Launcher launch = startDetached);

    // The first desktop of the colon-separated list that has an installed keyboard program.
    static std::optional<Command> keyboardCommand(const QString& currentDesktops, const Finder& installed);

    bool hasKeyboardSettings() const override { return m_keyboard.has_value(); }
    void openKeyboardSettings() override;

private:
    static bool isOnPath(const QString& program);
    static void startDetached(const Command& command);

    std::optional<Command> m_keyboard;
    Launcher m_launch;
};
