/*
 * Tries a fixed list of settings programs in order and stops at the first one that is both found
 * on the PATH and started.
 */
#include "platform/linux/DesktopSoundSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {
struct Command {
    const char* program;
    QStringList arguments;
};
} // namespace

bool DesktopSoundSettings::openSoundSettings()
{
    static const Command commands[] = {
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"kcmshell6", {QStringLiteral("kcm_pulseaudio")}},
        {"kcmshell5", {QStringLiteral("kcm_pulseaudio")}},
        {"pavucontrol", {QStringLiteral("--tab=4")}},
    };
    for (const Command& command : commands) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(command.program));
        // A program that is found but does not start leaves the search running, so the next entry
        // gets its turn.
        if (!path.isEmpty() && QProcess::startDetached(path, command.arguments))
            return true;
    }
    return false;
}
