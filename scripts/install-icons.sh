#!/usr/bin/env bash
# Installs the lucide-static icon set from the npm registry into a cache outside the checkout,
# so every clone (CI makes a fresh one each run) reuses it.
set -euo pipefail
version=1.87.0
dest=${KELVORA_ICONS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvora/icons}
marker="$dest/node_modules/lucide-static/.installed-$version"
[[ -f "$marker" ]] && exit 0
echo "setup: installing lucide-static $version from the npm registry"
mkdir -p "$dest"
npm install --silent --no-audit --no-fund --prefix "$dest" "lucide-static@$version" >/dev/null
touch "$marker"
