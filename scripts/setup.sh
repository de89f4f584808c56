#!/usr/bin/env bash
# Installs what the project needs on a fresh Debian 12 machine: the Debian packages of
# scripts/packages.txt (and of the further lists named as arguments, e.g. packages-fuzz.txt) and
# the icon set from the npm registry. Quick and silent when all is there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

lists=("$here/packages.txt")
for extra in "$@"; do lists+=("$here/$extra"); done
wanted=$(cat "${lists[@]}" | grep -v '^\s*#' | awk 'NF {print $1}')
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

# The icon set needs npm; some images bring Node.js with its own npm, others need Debian's.
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  echo "setup: installing ${#missing[@]} Debian package(s): ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # dpkg syncs the disk after every file it unpacks, a good part of a first install's time; a
  # machine that dies mid-install is set up again from scratch anyway.
  $sudo apt-get install -y -qq --no-install-recommends -o Dpkg::Options::=--force-unsafe-io \
    "${missing[@]}" >/dev/null
fi

"$here/install-icons.sh"
