/*
 * Looks up known applications in one constant table, by window class or by displayed name. Every
 * lookup walks the rows in order, and those that return an entry build it from the first row that
 * matches. An empty process name is what marks a row as a browser, so the same table also answers
 * that question.
 */
#include "platform/linux/ContextApplications.h"

#include <array>

namespace {

// One window class of an application; an application with several classes has a row for each.
struct Row {
    const char* windowClass;
    const char* name;
    const char* bundleId;
    const char* processName;
};

// Rows that share a name must agree in their other fields, because a lookup by name returns the
// first of them. Identifiers are not unique to a name: Chromium carries the same one as Google
// Chrome, and all the viewers share another. A new browser row must leave the process name empty,
// and a new viewer row must fill it.
constexpr std::array rows{
    Row{"firefox", "Firefox", "org.mozilla.firefox", ""},
    Row{"firefox-esr", "Firefox", "org.mozilla.firefox", ""},
    Row{"Navigator", "Firefox", "org.mozilla.firefox", ""},
    Row{"google-chrome", "Google Chrome", "com.google.Chrome", ""},
    Row{"chromium", "Chromium", "com.google.Chrome", ""},
    Row{"chromium-browser", "Chromium", "com.google.Chrome", ""},
    Row{"brave-browser", "Brave", "com.brave.Browser", ""},
    Row{"microsoft-edge", "Edge", "com.microsoft.edgemac", ""},
    Row{"microsoft-edge-beta", "Edge", "com.microsoft.edgemac", ""},
    Row{"microsoft-edge-dev", "Edge", "com.microsoft.edgemac", ""},
    Row{"vivaldi-stable", "Vivaldi", "com.vivaldi.Vivaldi", ""},
    Row{"evince", "Evince", "com.apple.Preview", "evince"},
    Row{"okular", "Okular", "com.apple.Preview", "okular"},
    Row{"zathura", "Zathura", "com.apple.Preview", "zathura"},
    Row{"org.pwmt.zathura", "Zathura", "com.apple.Preview", "zathura"},
    Row{"atril", "Atril", "com.apple.Preview", "atril"},
    Row{"xreader", "Xreader", "com.apple.Preview", "xreader"},
    Row{"qpdfview", "qpdfview", "com.apple.Preview", "qpdfview"},
    Row{"mupdf", "MuPDF", "com.apple.Preview", "mupdf"},
};

ContextApplications::Entry entryOf(const Row& row)
{
    return {{QString::fromLatin1(row.name), QString::fromLatin1(row.bundleId)}, QString::fromLatin1(row.processName)};
}

// The whole part has to match, letter case aside: "Google-chrome" finds a row,
// "google-chrome-unstable" finds none.
std::optional<ContextApplications::Entry> findClass(const QString& part)
{
    for (const Row& row : rows) {
        if (part.compare(QLatin1String(row.windowClass), Qt::CaseInsensitive) == 0)
            return entryOf(row);
    }
    return std::nullopt;
}

} // namespace

std::optional<ContextApplications::Entry> ContextApplications::find(const QString& instance,
                                                                    const QString& windowClass)
{
    // The instance is tried first and the class only when it finds nothing: with "Navigator" and
    // "firefox-esr" the "Navigator" row answers.
    if (std::optional<Entry> entry = findClass(instance))
        return entry;
    return findClass(windowClass);
}

// The viewers are known by their process; the browsers are the rest of the table.
bool ContextApplications::isBrowser(const QString& instance, const QString& windowClass)
{
    const std::optional<Entry> entry = find(instance, windowClass);
    return entry && entry->processName.isEmpty();
}

// Unlike window classes, names are compared with their letter case: "firefox" finds nothing here,
// "Firefox" does.
std::optional<ContextApplications::Entry> ContextApplications::findByName(const QString& name)
{
    for (const Row& row : rows) {
        if (name == QLatin1String(row.name))
            return entryOf(row);
    }
    return std::nullopt;
}

// Keeps the table's order: "Edge" gives "microsoft-edge", "microsoft-edge-beta" and
// "microsoft-edge-dev".
QStringList ContextApplications::windowClasses(const QString& name)
{
    QStringList classes;
    for (const Row& row : rows) {
        if (name == QLatin1String(row.name))
            classes.append(QString::fromLatin1(row.windowClass));
    }
    return classes;
}
