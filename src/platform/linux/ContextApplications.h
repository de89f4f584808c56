#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "models/AppContext.h"

// The one table of applications whose context can be read, by a part of their window's
// WM_CLASS (the instance or the class, letter case aside): the name the overlay shows, the
// identifier the context detection knows them by and, for the PDF viewers, the start of their
// process name, which tells their own process from another behind the same process id.
namespace ContextApplications {

struct Entry {
    AppInfo app;
    QString processName;
};

std::optional<Entry> find(const QString& instance, const QString& windowClass);
// Whether the application in the window with that WM_CLASS is a web browser.
bool isBrowser(const QString& instance, const QString& windowClass);
// The entry of the application with that name.
std::optional<Entry> findByName(const QString& name);
// Every window class the application with that name goes by; none for a name not listed.
QStringList windowClasses(const QString& name);

} // namespace ContextApplications
