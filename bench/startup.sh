#!/usr/bin/env bash
# Measures the agent's start-up under a virtual X display: the time from the
# process start until its store, tray and hidden popover are ready (the web
# process that renders the popover has started and the store file exists),
# and the resident memory of the agent and its web processes once idle.
#   bench/startup.sh [path-to-agent] [runs]
set -euo pipefail
agent=${1:-build/default/src/vostrel-halyx}
runs=${2:-5}
agent=$(realpath "$agent")

measure() {
  local home; home=$(mktemp -d)
  mkdir -m 700 "$home/runtime"
  export HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state \
         XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime
  local start; start=$(date +%s%N)
  "$agent" & local pid=$!
  local db=$XDG_DATA_HOME/app.quenmarlo.agent/agent.sqlite3
  until [ -e "$db" ] && pgrep -P "$pid" -f WebKitWebProcess >/dev/null; do sleep 0.005; done
  local ready; ready=$(date +%s%N)
  sleep 3
  local agent_kb web_kb=0
  agent_kb=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  for child in $(pgrep -P "$pid"); do
    web_kb=$((web_kb + $(awk '/VmRSS/ {print $2}' "/proc/$child/status")))
  done
  echo "ready_ms=$(( (ready - start) / 1000000 )) agent_rss_kb=$agent_kb web_rss_kb=$web_kb"
  "$agent" --quit
  wait "$pid" || true
  rm -rf "$home"
}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a "$0" "$agent" "$runs"
fi
for _ in $(seq "$runs"); do measure; done
