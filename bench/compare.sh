#!/usr/bin/env bash
# Vorlen beside FeatherPad, Mousepad and gedit, under a virtual X server (Xvfb):
#  - start-up with no file: launch to the first window shown, and to settled;
#  - for each bench input (80-character lines at 1 MB, 10 MB and BIG_MB MB, and
#    one 10 MB single-line file): the whole process from launch with the file to
#    the editor settled, and its peak memory.
# "Shown" is the first visible window of the process (xdotool, by its pid).
# "Settled" is the moment its CPU time (utime+stime in /proc/PID/stat) stopped
# growing, once a window is shown and the CPU time has stayed still for IDLE_MS
# (a lone clock tick after a quiet spell of 200 ms does not count as growing).
# The new window is given the keyboard focus, as a desktop would.
# Peak memory is VmHWM of the editor process itself (never a wrapper: each
# editor runs as its own process, standalone, and the pid is checked) read just
# before it is killed.
# Runs alternate (vorlen, featherpad, mousepad, gedit, vorlen, ...) for ROUNDS
# rounds; each figure is the median, and Vorlen's ratio to each peer is printed.
# Every run starts with a fresh, empty home folder, so no editor restores a
# session or reads settings left by an earlier run.
#
# For this comparison only, the script installs with apt-get what is missing of
# the peer editors (Debian packages featherpad, mousepad, gedit) and the tools
# it uses (xvfb, xdotool, x11-utils, dbus). Vorlen itself never uses any of them.
#
# Usage: bench/compare.sh      (Vorlen and vorlen_bench are built in
#                               BENCH_BUILD, Release, when not there yet)
# Environment (defaults in brackets):
#   ROUNDS [3]  BIG_MB [100]  TIMEOUT seconds per run [180]  IDLE_MS [500]
#   BENCH_BUILD [build/bench]  EDITORS ["vorlen featherpad mousepad gedit"]
#   CASES ["start 1MB 10MB single big"]  SHOTS [unset: a folder for one
#   screenshot per editor and case, taken when it settled in the first round;
#   needs ImageMagick's import]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ROUNDS=${ROUNDS:-3}
BIG_MB=${BIG_MB:-100}
TIMEOUT=${TIMEOUT:-180}
IDLE_MS=${IDLE_MS:-500}
BENCH_BUILD=${BENCH_BUILD:-$ROOT/build/bench}
EDITORS=${EDITORS:-"vorlen featherpad mousepad gedit"}
CASES=${CASES:-"start 1MB 10MB single big"}
SHOTS=${SHOTS:-}

say() { printf 'compare: %s\n' "$*" >&2; }

# ------------------------------------------------------------------ set-up

install_missing() {
    local missing="" p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
            || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    say "installing for the comparison only:$missing"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >&2
}

peer_packages=""
for e in $EDITORS; do [ "$e" = vorlen ] || peer_packages="$peer_packages $e"; done
install_missing xvfb xdotool x11-utils dbus $peer_packages

VORLEN=$BENCH_BUILD/vorlen
GENERATOR=$BENCH_BUILD/bench/vorlen_bench
if [ ! -x "$VORLEN" ] || [ ! -x "$GENERATOR" ]; then
    say "building Vorlen (Release) in $BENCH_BUILD"
    cmake -S "$ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
    cmake --build "$BENCH_BUILD" --target vorlen vorlen_bench >&2
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vorlen-compare.XXXXXX")
XVFB_PID=""
DBUS_PID=""
EDITOR_PID=""
cleanup() {
    [ -n "$EDITOR_PID" ] && kill -KILL "$EDITOR_PID" 2>/dev/null || true
    [ -n "$DBUS_PID" ] && kill "$DBUS_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say "writing the inputs to $WORK/inputs"
"$GENERATOR" --generate "$WORK/inputs" --big-mb "$BIG_MB" >/dev/null
case_file() {
    case $1 in
        start) echo "" ;;
        1MB) echo "$WORK/inputs/lines-1MB.txt" ;;
        10MB) echo "$WORK/inputs/lines-10MB.txt" ;;
        single) echo "$WORK/inputs/single-10MB.txt" ;;
        big) echo "$WORK/inputs/lines-${BIG_MB}MB.txt" ;;
        *) say "unknown case $1"; exit 2 ;;
    esac
}
case_label() {
    case $1 in
        start) echo "start-up, no file" ;;
        1MB) echo "open 1 MB lines" ;;
        10MB) echo "open 10 MB lines" ;;
        single) echo "open 10 MB one line" ;;
        big) echo "open $BIG_MB MB lines" ;;
    esac
}

# A display of our own: the first free number from 57 on.
DISPLAY_NUMBER=57
while [ -e "/tmp/.X$DISPLAY_NUMBER-lock" ] || [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ]; do
    DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1))
done
# -noreset: a server that resets when its last client leaves refuses the next one for a moment.
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.05
done
xdpyinfo >/dev/null 2>&1 || { say "Xvfb did not start on $DISPLAY"; cat "$WORK/xvfb.log" >&2; exit 1; }

# A session bus of our own, for the editors that want one.
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus_out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(printf '%s\n' "$dbus_out" | sed -n 1p)
DBUS_PID=$(printf '%s\n' "$dbus_out" | sed -n 2p)
export NO_AT_BRIDGE=1          # no accessibility bus for GTK: none is running
export GSETTINGS_BACKEND=memory

# Sleeping without a process per poll: a read that times out on a silent FIFO.
mkfifo "$WORK/quiet"
exec {QUIET_FD}<>"$WORK/quiet"
pause() { read -r -t "$1" -u "$QUIET_FD" _ || true; }
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

editor_command() {
    case $1 in
        vorlen) echo "$VORLEN" ;;
        featherpad) echo "featherpad --standalone" ;;
        mousepad) echo "mousepad --disable-server" ;;
        gedit) echo "gedit --standalone" ;;
        *) say "unknown editor $1"; exit 2 ;;
    esac
}

# One run: prints "shown_ms settled_ms hwm_kb status". Run it in this shell
# (not in a command substitution), so that the exit trap knows the editor's pid.
run_once() {
    local editor=$1 file=$2 shot=$3
    local home
    home=$(mktemp -d "$WORK/home.XXXXXX")
    local -a command
    read -r -a command <<<"$(editor_command "$editor")"
    [ -n "$file" ] && command+=("$file")

    local t0 shown="" window="" last_cpu=-1 last_change now stat rest cpu status=ok
    t0=$(now_us)
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
        XDG_DATA_HOME=$home/.local/share XDG_STATE_HOME=$home/.local/state \
        "${command[@]}" >"$home/stdout" 2>"$home/stderr" &
    EDITOR_PID=$!
    last_change=$t0
    while :; do
        now=$(now_us)
        if ! read -r stat 2>/dev/null <"/proc/$EDITOR_PID/stat"; then
            status=exited
            break
        fi
        rest=${stat##*) }
        set -- $rest
        [ "$1" = Z ] && { status=exited; break; }
        cpu=$(( ${12} + ${13} ))
        if [ "$cpu" != "$last_cpu" ]; then
            # A lone tick after a quiet spell (a blinking caret's repaint that
            # happened to be charged one) is no work going on.
            if [ "$last_cpu" -lt 0 ] || [ $(( cpu - last_cpu )) -gt 1 ] \
                || [ $(( now - last_change )) -lt 200000 ]; then
                last_change=$now
            fi
            last_cpu=$cpu
        fi
        if [ -z "$shown" ]; then
            window=$(xdotool search --onlyvisible --pid "$EDITOR_PID" 2>/dev/null | head -n 1 || true)
            if [ -n "$window" ]; then
                shown=$now
                # As on a desktop, the new window gets the keyboard focus (and so a
                # blinking caret); without a window manager nobody else gives it.
                xdotool windowfocus "$window" 2>/dev/null || true
            fi
        fi
        if [ -n "$shown" ] && [ $(( now - last_change )) -ge $(( IDLE_MS * 1000 )) ]; then
            break
        fi
        if [ $(( now - t0 )) -ge $(( TIMEOUT * 1000000 )) ]; then
            status=timeout
            break
        fi
        pause 0.025
    done

    local hwm=0 comm=""
    if [ "$status" != exited ]; then
        hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$EDITOR_PID/status" 2>/dev/null || echo 0)
        comm=$(cat "/proc/$EDITOR_PID/comm" 2>/dev/null || true)
        if [ -n "$shot" ] && command -v import >/dev/null; then
            import -window root "$shot.png" 2>/dev/null || true
        fi
    fi
    kill -KILL "$EDITOR_PID" 2>/dev/null || true
    wait "$EDITOR_PID" 2>/dev/null || true
    EDITOR_PID=""
    # The process measured must be the editor itself.
    if [ "$status" = ok ] && [ "$comm" != "$(basename "${command[0]}")" ]; then
        status="wrong-process:$comm"
    fi
    if [ "$status" = exited ]; then
        say "$editor exited early: $(tail -n 3 "$home/stderr" | tr '\n' ' ')"
    fi
    rm -rf "$home"

    local shown_ms=-1 settled_ms
    [ -n "$shown" ] && shown_ms=$(( (shown - t0) / 1000 ))
    if [ "$status" = timeout ]; then
        settled_ms=$(( TIMEOUT * 1000 ))
    else
        settled_ms=$(( (last_change - t0) / 1000 ))
    fi
    echo "$shown_ms $settled_ms $hwm $status"
}

# ------------------------------------------------------------------ the runs

RESULTS=$WORK/results
mkdir -p "$RESULTS"
[ -n "$SHOTS" ] && mkdir -p "$SHOTS"
started=$(now_us)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq "$ROUNDS"); do
    for c in $CASES; do
        file=$(case_file "$c")
        for editor in $EDITORS; do
            shot=""
            [ -n "$SHOTS" ] && [ "$round" = 1 ] && shot="$SHOTS/$c-$editor"
            run_once "$editor" "$file" "$shot" >"$WORK/run"
            result=$(cat "$WORK/run")
            echo "$result" >>"$RESULTS/$c.$editor"
            say "round $round/$ROUNDS, $(case_label "$c"), $editor: shown/settled ms, VmHWM kB, status: $result"
        done
    done
done

# ------------------------------------------------------------------ the table

# The median of column $2 of file $1 over the runs that ended well or timed out
# (a run that timed out counts as settling at the time limit).
LIMIT_MS=$(( TIMEOUT * 1000 ))
median() {
    awk -v col="$2" '$4 == "ok" || $4 == "timeout" { print $col }' "$1" | sort -n | awk '
        { v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
problems() { awk '$4 != "ok" { print $4 }' "$1" | sort | uniq -c | awk '{ printf "%s%s x%s", sep, $2, $1; sep = ", " }'; }
fmt_ms() {
    [ "$1" = - ] && echo - || awk -v v="$1" -v limit="$LIMIT_MS" 'BEGIN {
        if (v < 0) print "never"; else if (v >= limit) printf "≥%d s\n", limit / 1000;
        else if (v >= 1000) printf "%.2f s\n", v / 1000; else printf "%d ms\n", v }'
}
fmt_mb() { [ "$1" = - ] && echo - || awk -v v="$1" 'BEGIN { printf "%.0f MB\n", v / 1024 }'; }
# a / b; a bound when either stands at the time limit ($3 = 1 for times).
ratio() {
    awk -v a="$1" -v b="$2" -v time="${3:-0}" -v limit="$LIMIT_MS" 'BEGIN {
        if (a == "-" || b == "-" || a <= 0 || b <= 0) { print "-"; exit }
        bound = ""
        if (time && a >= limit && b >= limit) { print "-"; exit }
        if (time && a >= limit) bound = "≥"; else if (time && b >= limit) bound = "≤"
        printf "%s%.2f×\n", bound, a / b }'
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
versions="vorlen $("$VORLEN" --version 2>/dev/null | head -n 1 | awk '{ print $NF }') (binary of $(date -r "$VORLEN" '+%F %H:%M'); source HEAD now $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo "unknown"))"
for e in $EDITORS; do
    [ "$e" = vorlen ] && continue
    versions="$versions, $e $(dpkg-query -W -f='${Version}' "$e" 2>/dev/null)"
done
elapsed=$(( ($(now_us) - started) / 1000000 ))

echo "Vorlen beside its peers, $(date -Iseconds)"
echo "machine: $cpu, $(nproc) cores, $memory; $(. /etc/os-release && echo "$PRETTY_NAME")"
echo "Xvfb $DISPLAY 1280x1024x24, no window manager; $ROUNDS alternating rounds, medians; settled = CPU time still for $IDLE_MS ms; time limit $TIMEOUT s"
echo "versions: $versions"
echo "load average at start $load_start, at end $(cut -d' ' -f1-3 /proc/loadavg); $elapsed s in all"
echo
printf '%-22s  %-11s  %10s  %10s  %10s  %s\n' case editor shown settled "peak mem" "problems"
printf -- '-%.0s' $(seq 84); echo
for c in $CASES; do
    for editor in $EDITORS; do
        f=$RESULTS/$c.$editor
        printf '%-22s  %-11s  %10s  %10s  %10s  %s\n' "$(case_label "$c")" "$editor" \
            "$(fmt_ms "$(median "$f" 1)")" "$(fmt_ms "$(median "$f" 2)")" \
            "$(fmt_mb "$(median "$f" 3)")" "$(problems "$f")"
    done
done
echo
echo "Vorlen / peer (below 1×: Vorlen is faster or smaller; ≥/≤ where a run hit the time limit)"
header=$(printf '%-22s  %-8s' case figure)
for editor in $EDITORS; do [ "$editor" = vorlen ] || header="$header$(printf '  %10s' "$editor")"; done
echo "$header"
printf -- '-%.0s' $(seq ${#header}); echo
for c in $CASES; do
    for column in 1:shown 2:settled 3:memory; do
        n=${column%%:*}
        line=$(printf '%-22s  %-8s' "$(case_label "$c")" "${column#*:}")
        mine=$(median "$RESULTS/$c.vorlen" "$n")
        for editor in $EDITORS; do
            [ "$editor" = vorlen ] && continue
            line="$line$(printf '  %10s' "$(ratio "$mine" "$(median "$RESULTS/$c.$editor" "$n")" $([ "$n" = 3 ] && echo 0 || echo 1))")"
        done
        echo "$line"
    done
done
