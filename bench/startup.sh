#!/usr/bin/env bash
# The agent's start-up beside the least a GTK 3 + WebKitGTK 4.1 program does
# to show a page (bench/bare_window.c), run in turns on one virtual X display
# with software GL and one unlocked keyring, each in a fresh home:
#   - the agent: from its start until its popover is mapped with the height
#     its page reported (tests/support/map_watch.c sees the map);
#   - the bare program: from its start until its page's load-finished;
#   - the same program linked against every library the agent loads
#     (bench/CMakeLists.txt), timed alike: what loading those costs alone;
#   - the agent's shell and pages opening its further windows beside the
#     popover (bench/windows_bench.cpp): from the Today window's creation to
#     its page's load-finished (its first content), the same for the
#     preview, and the unique memory of all its processes together with the
#     popover alone and with Today open;
# then, after each has settled, the unique and proportional set sizes
# (USS = private clean + private dirty, PSS; /proc/PID/smaps_rollup) of each
# program and of its WebKit web and network processes. Prints each round and
# the medians with their ratios and spread (the lowest and highest round;
# for a ratio, of the rounds' own ratios, each round run side by side). A
# round of each program runs first uncounted.
#   bench/startup.sh [build-dir] [rounds]
set -euo pipefail
build=$(realpath "${1:-build/default}")
rounds=${2:-5}
agent=$build/src/vostrel-halyx
bare=$build/bench/bare_window
linked=$build/bench/bare_window_linked
windows=$build/bench/windows_bench
watch=$build/tests/support/map_watch
settle=${SETTLE_SECONDS:-3}

if [ -z "${HALYX_BENCH_INSIDE:-}" ]; then
  # One display and one session bus for every round; nothing of the
  # desktop the script was started from.
  export HALYX_BENCH_INSIDE=1
  exec "$(dirname "$0")/../tests/support/xvfb_run.sh" -s "-screen 0 1920x1080x24" \
    dbus-run-session -- "$0" "$build" "$rounds"
fi

export LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
# Running as root (the build machines do) WebKit's sandbox cannot start.
[ "$(id -u)" = 0 ] && export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A desktop session has its keyring unlocked at login, and the agent reads it
# at start. Without one the session bus starts a keyring that asks for a
# password on the display, and the popover waits for an answer no one gives.
mkdir -p "$work/keyring"
eval "$(printf %s bench | HOME=$work/keyring XDG_DATA_HOME=$work/keyring \
  gnome-keyring-daemon --unlock --components=secrets --daemonize)" >/dev/null

fresh_home() {
  local home=$work/home-$1
  rm -rf "$home"
  mkdir -p "$home" && mkdir -m 700 "$home/runtime"
  export HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state \
         XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/runtime
}

# "USS PSS" of one process in KiB.
memory_of() {
  awk '/^Pss:/ {pss = $2} /^Private_(Clean|Dirty):/ {uss += $2}
       END {printf "%d %d\n", uss, pss}' "/proc/$1/smaps_rollup"
}

# "USS PSS COUNT" summed over the children of $1 whose command matches $2.
children_memory() {
  local uss=0 pss=0 count=0 child
  for child in $(pgrep -P "$1" -f "$2" || true); do
    read -r u p < <(memory_of "$child")
    uss=$((uss + u)); pss=$((pss + p)); count=$((count + 1))
  done
  echo "$uss $pss $count"
}

# Every figure of one program: "main web network", each "USS PSS".
memory_line() {
  local pid=$1 main web network
  main=$(memory_of "$pid")
  web=$(children_memory "$pid" WebKitWebProcess)
  network=$(children_memory "$pid" WebKitNetworkProcess)
  echo "$main $web $network"
}

# Ends the program and waits for its web and network processes too, so that
# none of them shares pages with the next round's and lowers its figures.
stop() {
  local children; children=$(pgrep -P "$1" || true)
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  local child
  for child in $children; do
    while kill -0 "$child" 2>/dev/null; do sleep 0.05; done
  done
}

run_agent() {
  fresh_home "agent-$1"
  local go=$work/go-$1 out=$work/watch-$1
  mkfifo "$go"
  # The agent's process id is known before it starts, so the stopwatch can
  # listen for its window first.
  ( read -r _ <"$go"; exec "$agent" ) &
  local pid=$!
  "$watch" "$pid" 60 >"$out" &
  local watcher=$!
  until grep -q watching "$out" 2>/dev/null; do sleep 0.01; done
  local start; start=$(date +%s%N)
  echo go >"$go"
  wait "$watcher" || { echo "agent round $1: popover never mapped" >&2; stop "$pid"; return 1; }
  local mapped height
  mapped=$(sed -n 's/.*mapped_ns=\([0-9]*\).*/\1/p' "$out")
  height=$(sed -n 's/.*height=\([0-9]*\).*/\1/p' "$out")
  sleep "$settle"
  echo "agent $(( (mapped - start) / 1000000 )) $height $(memory_line "$pid")"
  stop "$pid"
}

# run_bare KIND PROGRAM ROUND
run_bare() {
  local kind=$1 program=$2
  shift 2
  fresh_home "$kind-$1"
  local out=$work/$kind-$1
  local start; start=$(date +%s%N)
  "$program" >"$out" &
  local pid=$!
  until grep -q load_finished_ns "$out" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { echo "$kind round $1: exited" >&2; return 1; }
    sleep 0.01
  done
  local finished; finished=$(sed -n 's/load_finished_ns=//p' "$out")
  sleep "$settle"
  echo "$kind $(( (finished - start) / 1000000 )) - $(memory_line "$pid")"
  stop "$pid"
}

# The USS of a program and all its WebKit processes together, in KiB.
total_uss() {
  local line; line=($(memory_line "$1"))
  echo $((line[0] + line[2] + line[5]))
}

# Waits until the output file $1 holds a line starting with $2 while the
# program $3 runs; prints what follows the "=" of that line.
await_line() {
  until grep -q "^$2" "$1" 2>/dev/null; do
    kill -0 "$3" 2>/dev/null || { echo "windows: ended before $2" >&2; return 1; }
    sleep 0.01
  done
  sed -n "s/^$2=//p" "$1"
}

# Fields: windows today_ms preview_ms popover_alone_uss today_open_uss web_processes
run_windows() {
  fresh_home "windows-$1"
  local out=$work/windows-$1
  "$windows" >"$out" &
  local pid=$!
  await_line "$out" popover_loaded "$pid" >/dev/null
  sleep "$settle"
  local alone; alone=$(total_uss "$pid")
  kill -USR1 "$pid"
  local today; today=$(await_line "$out" today_content_ms "$pid")
  sleep "$settle"
  local open; open=$(total_uss "$pid")
  local web; web=$(children_memory "$pid" WebKitWebProcess)
  kill -USR1 "$pid"
  local preview; preview=$(await_line "$out" preview_shown_ms "$pid")
  echo "windows $today $preview $alone $open ${web##* }"
  stop "$pid"
}

# One round of each first, not counted: the fresh session's font, shader and
# accessibility caches are filled by whichever program starts first.
run_agent warm-up >/dev/null
run_bare bare "$bare" warm-up >/dev/null
run_bare linked "$linked" warm-up >/dev/null
run_windows warm-up >/dev/null

results=$work/results
for round in $(seq "$rounds"); do
  run_agent "$round" | tee -a "$results"
  run_bare bare "$bare" "$round" | tee -a "$results"
  run_bare linked "$linked" "$round" | tee -a "$results"
  run_windows "$round" | tee -a "$results"
done

# Fields: kind ms height mainU mainP webU webP webN netU netP netN
awk -v rounds="$rounds" '
  function median(kind, field,   n, i, j, t, v) {
    n = 0
    for (i = 1; i <= rows; ++i) if (kinds[i] == kind) v[++n] = cell[i, field]
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function extreme(kind, field, sign,   i, v, best, found) {
    found = 0
    for (i = 1; i <= rows; ++i) if (kinds[i] == kind) {
      v = cell[i, field] + 0
      if (!found || sign * v > sign * best) best = v
      found = 1
    }
    return best
  }
  function lowest(kind, field) { return extreme(kind, field, -1) }
  function highest(kind, field) { return extreme(kind, field, 1) }
  # "lowest-highest" of a field over the rounds of a kind.
  function spread(kind, field) { return lowest(kind, field) "-" highest(kind, field) }
  # The lowest and highest of the rounds'\'' own ratios of two fields, the
  # nth round of one kind against the nth of the other.
  function ratio_spread(kind, field, base, base_field,   i, n, m, a, b, r, lo, hi) {
    n = 0; m = 0
    for (i = 1; i <= rows; ++i) {
      if (kinds[i] == kind) a[++n] = cell[i, field]
      if (kinds[i] == base) b[++m] = cell[i, base_field]
    }
    lo = ""; hi = ""
    for (i = 1; i <= n && i <= m; ++i) if (b[i] > 0) {
      r = a[i] / b[i]
      if (lo == "" || r < lo) lo = r
      if (hi == "" || r > hi) hi = r
    }
    return sprintf("%.2f-%.2fx", lo, hi)
  }
  {
    ++rows; kinds[rows] = $1; for (f = 2; f <= NF; ++f) cell[rows, f] = $f
    # Past the last field: the USS of all the program'\''s processes together,
    # and for the windows what Today added to the popover alone.
    if ($1 == "windows") cell[rows, 7] = $5 - $4
    else cell[rows, 12] = $4 + $6 + $9
  }
  END {
    a = median("agent", 2); b = median("bare", 2)
    printf "\nmedians of %d rounds each, interleaved (spread: lowest-highest round)\n", rounds
    printf "start to popover mapped with its height (%d px): %d ms (%s)\n", median("agent", 3), a, spread("agent", 2)
    printf "start to the bare page'\''s load-finished:         %d ms (%s)\n", b, spread("bare", 2)
    printf "  the same, linked with the agent'\''s libraries:    %d ms (%s)\n", median("linked", 2), spread("linked", 2)
    printf "ratio: %.2fx (%s; to the linked program: %.2fx)\n\n", a / b, ratio_spread("agent", 2, "bare", 2), a / median("linked", 2)
    t = median("windows", 2); p = median("windows", 3)
    printf "open_today to the Today page'\''s load-finished:   %d ms (%s), %.2fx the bare load-finished (%s)\n", t, spread("windows", 2), t / b, ratio_spread("windows", 2, "bare", 2)
    printf "preview window to its page'\''s load-finished:     %d ms (%s), %.2fx the bare load-finished (%s)\n", p, spread("windows", 3), p / b, ratio_spread("windows", 3, "bare", 2)
    printf "all processes'\'' USS, popover alone:             %.1f MiB (%.1f-%.1f)\n", median("windows", 4) / 1024, lowest("windows", 4) / 1024, highest("windows", 4) / 1024
    printf "all processes'\'' USS, Today open:                %.1f MiB (%.1f-%.1f), %.2fx the bare window'\''s %.1f MiB (%s)\n", median("windows", 5) / 1024, lowest("windows", 5) / 1024, highest("windows", 5) / 1024, median("windows", 5) / median("bare", 12), median("bare", 12) / 1024, ratio_spread("windows", 5, "bare", 12)
    printf "  added by opening Today:                      %.1f MiB (%.1f-%.1f)\n", median("windows", 7) / 1024, lowest("windows", 7) / 1024, highest("windows", 7) / 1024
    printf "web processes with Today open: %d (%s)\n\n", median("windows", 6), spread("windows", 6)
    printf "%-32s %10s %10s\n", "memory (MiB)", "USS", "PSS"
    split("4 6 9", first); split("process|web processes|network process", names, "|")
    for (k = 1; k <= 3; ++k) {
      f = first[k]
      printf "%-32s %10.1f %10.1f\n", "agent " names[k], median("agent", f) / 1024, median("agent", f + 1) / 1024
      printf "%-32s %10.1f %10.1f\n", "bare " names[k], median("bare", f) / 1024, median("bare", f + 1) / 1024
      printf "%-32s %10.1f %10.1f\n", "linked " names[k], median("linked", f) / 1024, median("linked", f + 1) / 1024
      if (median("bare", f) > 0) {
        printf "%-32s %9.2fx %9.2fx\n", "  agent / bare", median("agent", f) / median("bare", f), median("agent", f + 1) / median("bare", f + 1)
        printf "%-32s %9.2fx %9.2fx\n", "  linked / bare", median("linked", f) / median("bare", f), median("linked", f + 1) / median("bare", f + 1)
      }
    }
    printf "web processes: agent %d, bare %d\n", median("agent", 8), median("bare", 8)
  }' "$results"
