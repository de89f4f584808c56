#!/usr/bin/env bash
# Registers the "kelvora" URL scheme for this user: a .desktop entry whose Exec is the given
# program, made the default handler of x-scheme-handler/kelvora.
set -euo pipefail
program=$1
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
cat >"$apps/kelvora.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Kelvora
Comment=Dictation, read-aloud and a calm reader
Exec=$program %U
Terminal=false
Categories=Utility;
MimeType=x-scheme-handler/kelvora;
DESKTOP
command -v update-desktop-database >/dev/null && update-desktop-database "$apps" >/dev/null 2>&1 || true
command -v xdg-mime >/dev/null && xdg-mime default kelvora.desktop x-scheme-handler/kelvora >/dev/null 2>&1 || true
