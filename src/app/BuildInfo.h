#pragma once

#include <QString>
#include <optional>

// What the build was configured with: the program's version and its build number, each absent
// when the build did not set it.
namespace BuildInfo {

std::optional<QString> shortVersion();
std::optional<QString> build();

} // namespace BuildInfo
