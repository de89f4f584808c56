#pragma once

#include <QString>

// Where the program keeps its files, following the XDG base directories.
namespace Paths {

// "Application Support": $XDG_DATA_HOME/Kelvora (default ~/.local/share/Kelvora). Created on demand,
// like every missing folder above it, with mode 0700.
QString applicationSupport();
// $XDG_CONFIG_HOME/Kelvora (default ~/.config/Kelvora). Created on demand, with mode 0700.
QString configDirectory();
// $XDG_CACHE_HOME/Kelvora (default ~/.cache/Kelvora): files the program can make again. Created on
// demand, with mode 0700.
QString cacheDirectory();

} // namespace Paths
