#!/usr/bin/env bash
# Runs a command inside a private desktop session made for the tests, and tears it down after:
#   - Xvfb (with XTest and XInput2) on a free display,
#   - a private D-Bus session bus with gnome-keyring's Secret Service, unlocked,
#   - a PulseAudio server with a null sink, a 440 Hz sine-wave source (the default) and a
#     microphone that keeps real time ("paced"),
# with HOME and the XDG folders in a temporary place so no test touches the user's files.
# Usage: scripts/test-session.sh COMMAND [ARGS...]
set -euo pipefail

if [[ "${1:-}" != "--inside" ]]; then
  session=$(mktemp -d /tmp/kelvora-test-session.XXXXXX)
  export XDG_RUNTIME_DIR="$session/runtime" HOME="$session/home"
  # Every process of the session carries this mark, so that none outlives it: a daemon or a
  # child left by a crashed test would otherwise hold the caller's output open.
  export KELVORA_TEST_SESSION="$session"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  # The session is an X11 one, even when the tests are started from a Wayland desktop.
  export XDG_SESSION_TYPE=x11
  unset WAYLAND_DISPLAY
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"

  # Only the faces this project installs, so that what a test measures of text does not depend on
  # what else the machine has (fonts-noto-mono, pulled in by ghostscript, answers "monospace" and
  # says nothing of its spacing). The session's desktop faces are DejaVu's, as on a bare Debian.
  # The faces and their cache are made once for a given list of faces and shared by the sessions
  # that run side by side: a scan of them takes seconds on a busy machine.
  faces=$(dpkg-query -L $(sed -n 's/^\(fonts-[^ #]*\).*/\1/p' "$(dirname "$0")/packages.txt") 2>/dev/null |
    grep -E '\.(ttf|otf|ttc|pfb|t1)$' | sort || true)
  fonts="${TMPDIR:-/tmp}/kelvora-test-fonts-$(id -u)-$(md5sum <<<"$faces" | cut -c1-12)"
  export FONTCONFIG_FILE="$fonts/fonts.conf"
  (
    flock 9
    [[ -e "$FONTCONFIG_FILE" ]] && exit 0
    rm -rf "$fonts.new" && mkdir -p "$fonts.new/faces"
    xargs -r -d '\n' ln -sf -t "$fonts.new/faces" <<<"$faces"
    cat >"$fonts.new/fonts.conf" <<FONTS
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$fonts/faces</dir>
  <cachedir>$fonts/cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
FONTS
    mv "$fonts.new" "$fonts"
    fc-cache "$fonts/faces" >/dev/null 2>&1 || true
  ) 9>"$fonts.lock"

  # Xvfb picks a free display and tells us its number.
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1920x1080x24 -nolisten tcp +extension XTEST +extension XInputExtension \
    >"$session/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 display_number <&"$displayfd" || { echo "test-session: Xvfb did not start" >&2; cat "$session/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$display_number"
  end_session() {
    local proc pid
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    for proc in /proc/[0-9]*; do
      pid=${proc#/proc/}
      [[ $pid != "$$" ]] || continue
      if { tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | grep -qxF "KELVORA_TEST_SESSION=$session"; then
        kill -9 "$pid" 2>/dev/null || true
      fi
    done
    rm -rf "$session"
  }
  trap end_session EXIT

  status=0
  dbus-run-session -- "$0" --inside "$@" || status=$?
  exit $status
fi
shift

# Inside the private bus: the Secret Service, unlocked, so keychain writes never prompt.
printf 'kelvora-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 &
for _ in $(seq 50); do
  dbus-send --session --dest=org.freedesktop.DBus --type=method_call --print-reply / \
    org.freedesktop.DBus.ListNames 2>/dev/null | grep -q org.freedesktop.secrets && break
  sleep 0.1
done

pulseaudio -n --daemonize=yes --exit-idle-time=-1 --log-target=stderr \
  -L module-native-protocol-unix -L "module-null-sink sink_name=null" \
  -L "module-sine-source source_name=sine rate=48000 frequency=440" >"$XDG_RUNTIME_DIR/pulseaudio.log" 2>&1
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink null >/dev/null 2>&1 || true
pactl set-default-source sine >/dev/null 2>&1 || true

# The sine source hands its sound out in bursts of about 2 s and ignores mute, so nothing
# recorded from it has the length or the timing of what a person says. The paced microphone
# does: a null sink fed a steady 440 Hz tone by a player that keeps 30 ms ahead, heard through a
# source of its own (a sink's monitor is not listed as a microphone). It counts as a headset, as
# any input whose name says nothing of its kind does. Stopping the player (SIGSTOP, then
# SIGCONT, to the process in KELVORA_PACED_PLAYER_PID) is a pause in what the microphone hears.
{ pactl load-module module-null-sink sink_name=mic &&
  pactl load-module module-remap-source master=mic.monitor source_name=paced channels=1 channel_map=mono \
    source_properties=device.description=PacedMic; } >/dev/null || echo "test-session: no paced microphone" >&2
# The player keeps only 30 ms ahead: on a busy machine an ordinary process waits its turn for
# longer than that, and the microphone hears silence meanwhile. It runs at a real-time priority
# where the session may give one, as a sound server's own threads do.
realtime=()
if chrt --rr 5 true 2>/dev/null; then realtime=(chrt --rr 5); fi
sox -q -n -t raw -r 48000 -e signed -b 16 -c 1 - synth 86400 sine 440 vol 0.5 2>/dev/null |
  "${realtime[@]}" pacat --playback --device=mic --latency-msec=30 --raw --format=s16le --rate=48000 --channels=1 \
    --client-name=paced-microphone &
export KELVORA_PACED_PLAYER_PID=$!
# The first capture from it starts up to a second late, while the source settles: one short
# capture here, so that every test's starts at once.
timeout 10 parec --device=paced --latency-msec=20 --raw --channels=1 2>/dev/null | head -c 3200 >/dev/null || true

status=0
"$@" || status=$?
pactl exit >/dev/null 2>&1 || true
exit $status
