#pragma once

#include <QString>

// The addresses the program is opened with to read a piece of content: kelvora://read/<id>.
namespace ContentURL {

// The content id the address names, or an empty string when it names none: another scheme
// (compared exactly, so "Kelvora" is not ours), another host (also exact, "READ" is not ours),
// no id, an address that is not valid, or one too long to be a real content address.
QString contentId(const QString& url);

} // namespace ContentURL
