#!/usr/bin/env bash
# make run: starts the local backend on a free loopback port, registers the "kelvora" URL scheme
# for this user, and runs the program against that backend. The backend stops with the program.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/$build/src/kelvora"

log=$(mktemp /tmp/kelvora-devbackend.XXXXXX.log)
"$root/$build/tools/devbackend/kelvora-devbackend" --port "${KELVORA_DEVBACKEND_PORT:-0}" >"$log" 2>&1 &
backend=$!
# The sign-in codes the backend "mails" are also shown here, where the user is looking.
tail -n +1 -F "$log" 2>/dev/null | grep --line-buffered '^Sign-in code' &
codes=$!
trap 'kill "$backend" "$codes" 2>/dev/null || true; pkill -P $$ tail 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^Listening on ' "$log" && break; sleep 0.05; done
url=$(sed -n 's/^Listening on //p' "$log" | head -n1)
[[ -n "$url" ]] || { echo "run: the local backend did not start:" >&2; cat "$log" >&2; exit 1; }
echo "run: local backend at $url (its console: $log)"

"$root/scripts/install-desktop-entry.sh" "$program"

export KELVORA_API_URL="$url" KELVORA_AUTH_URL="$url" KELVORA_ANALYTICS_URL="$url" \
  KELVORA_UPDATE_FEED="$url/updates/feed.json"
"$program" "$@"
