#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The applications installed on the desktop, as their .desktop files in the XDG applications
// folders describe them.
namespace DesktopEntries {

// The `Icon` of the first entry of an application whose windows go by one of `windowClasses`:
// its StartupWMClass is one of them, or its file is named after one ("firefox-esr.desktop",
// "org.gnome.Evince.desktop"), letter case aside. An icon theme name or an absolute path.
std::optional<QString> iconFor(const QStringList& windowClasses);

} // namespace DesktopEntries
