#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Vorlen beside KWrite, Geany, FeatherPad, Mousepad and gedit, under a virtual X
# server (Xvfb):
#  - start-up with no file: launch to the first window shown, and to settled;
#  - for each bench input (80-character lines at 1 MB, 10 MB and BIG_MB MB, and
#    one 10 MB single-line file): the whole process from launch with the file to
#    the editor settled, and its peak memory.
# Every editor is judged the same way:
# "Shown" is the first visible window of the process (xdotool, by its pid).
# "Settled" needs a visible window of the process whose title names the file (the
# proof that it opened it; with no file, any window), and then the moment its CPU
# time (utime+stime in /proc/PID/stat) stopped growing, once the CPU time has
# stayed still for IDLE_MS (a lone clock tick after a quiet spell of 200 ms does
# not count as growing; waiting for the disk counts as working). A shorter quiet
# spell is not enough on a busy machine: gedit, loading 100 MB, has been seen
# still for 500 ms halfway. An editor that goes quiet for STUCK_MS with windows
# shown but none naming the file is stopped and recorded so (a dialog waiting for
# an answer, say); one still busy after TIMEOUT is recorded as "did not settle
# within TIMEOUT s" and stopped, never waited for.
# Key to screen (cases keys-small, keys-big, keys-single; "keys" is all three):
# each editor opens the 10 KB file, the BIG_MB MB file or the 10 MB single line
# as above, now under openbox (still no compositor), and once it has settled,
# bench/keylatency (built here with cc on Xlib and XTest) sends the caret to the
# end of the text (Ctrl+End), types two warm-up keys to find where glyphs appear,
# then KEYS keys KEY_INTERVAL_MS apart, each timed from the XTEST key press to
# the pixels of its glyph read back with XGetImage. The table gives the median,
# p95 and worst of all the keys of all rounds, and Vorlen's ratio to the best
# peer (the lowest median). An editor that did not settle is not typed into; one
# whose view shows no warm-up key (read-only) is recorded so.
# Typing with pauses in a big file (cases keys-gig-end, keys-gig-middle; "keys-gig"
# is both): each editor opens GIG_MB MB of 80-character lines (generated for the
# case and removed after it), then keylatency types GIG_KEYS keys in bursts of
# GIG_BURST, KEY_INTERVAL_MS apart, each burst after a pause taken in turn from
# GIG_PAUSES_MS (long enough for an editor's bookkeeping that waits for a pause,
# such as a recovery copy, to start and run on into the next burst), at the end
# of the text and on a new line before its middle line (reached with the
# editor's own Go to Line, then Home, Return, Up: the keys never reach the
# window's edge, where a view scrolled sideways would hide them). Only Vorlen runs these unless --editors or EDITORS names the peers
# (they take minutes to open 1 GB, some longer than any time limit).
# The remarks column says what the windows showed at the end: a title saying
# read-only, any other window (a dialog) with its title, a title that never named
# the file.
# The new window is given the keyboard focus, as a desktop would.
# Peak memory is VmHWM of the editor process itself (never a wrapper or a helper
# it starts: each editor runs as its own process, standalone, and the pid is
# checked) read just before it is killed. Helper processes an editor or the
# session bus started for it are ended (by pid) with it, so none runs on into
# the next run.
# Runs alternate (vorlen, kwrite, geany, featherpad, mousepad, gedit, vorlen, ...)
# for ROUNDS rounds; each figure is the median, and Vorlen's ratio to each peer
# is printed. Every run starts with a fresh, empty home folder, so no editor
# restores a session or reads settings left by an earlier run.
#
# For this comparison only, the script installs with apt-get what is missing of
# the peer editors it is asked to run (Debian packages kwrite, geany, featherpad,
# mousepad, gedit) and the tools it uses (xvfb, xdotool, x11-utils, dbus; for the
# key cases gcc, libx11-dev, libxtst-dev and openbox). Vorlen itself never uses
# any of them.
#
# Usage: bench/compare.sh [--rounds N] [--editors LIST] [--cases LIST]
#                         [--big-mb N] [--timeout S] [--shots DIR] [--keys N]
#   (LIST: names separated by commas or spaces. Cases: start 1MB 10MB single
#   big (opening), keys-small keys-big keys-single (key to screen at the end of
#   10 KB, of BIG_MB MB, of the 10 MB line; keys: all three), keys-gig-end
#   keys-gig-middle (typing with pauses at the end and in the middle of GIG_MB
#   MB; keys-gig: both; Vorlen only unless the editors are named). Vorlen and
#   vorlen_bench are built in BENCH_BUILD, Release, when not there yet.)
# Environment (defaults in brackets; the options above win):
#   ROUNDS [3]  BIG_MB [100]  TIMEOUT seconds per run [180]  IDLE_MS [1000]
#   STUCK_MS [5000]  BENCH_BUILD [build/bench]  XVFB_DISPLAY [the first free
#   display number from 57 on]
#   EDITORS ["vorlen kwrite geany featherpad mousepad gedit"]
#   CASES ["start 1MB 10MB single big"; also keys-small keys-big keys-single,
#   or keys for the three]  KEYS keys typed per run [35]
#   KEY_INTERVAL_MS [80]  GIG_MB [1000]  GIG_KEYS keys per run and place [60]
#   GIG_BURST keys per burst [10]  GIG_PAUSES_MS pauses in turn [1500,2200,3000]
#   SHOTS [unset: a folder for one
#   screenshot per editor and case, taken when it settled in the first round;
#   needs ImageMagick's import]
# A short run, to see that it works (a minute or two per editor):
#   bench/compare.sh --rounds 1 --big-mb 10 --cases start,single,big --timeout 60
# Key to screen, the three files of the issue, one round:
#   bench/compare.sh --rounds 1 --cases keys --timeout 120
# Typing with pauses in 1 GB, Vorlen only (needs 4 GB of disk and 3 GB of memory free):
#   bench/compare.sh --rounds 1 --cases keys-gig
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ROUNDS=${ROUNDS:-3}
BIG_MB=${BIG_MB:-100}
TIMEOUT=${TIMEOUT:-180}
IDLE_MS=${IDLE_MS:-1000}
STUCK_MS=${STUCK_MS:-5000}
BENCH_BUILD=${BENCH_BUILD:-$ROOT/build/bench}
EDITORS_NAMED=${EDITORS:+1}
EDITORS=${EDITORS:-"vorlen kwrite geany featherpad mousepad gedit"}
CASES=${CASES:-"start 1MB 10MB single big"}
SHOTS=${SHOTS:-}
KEYS=${KEYS:-35}
KEY_INTERVAL_MS=${KEY_INTERVAL_MS:-80}
GIG_MB=${GIG_MB:-1000}
GIG_KEYS=${GIG_KEYS:-60}
GIG_BURST=${GIG_BURST:-10}
GIG_PAUSES_MS=${GIG_PAUSES_MS:-1500,2200,3000}

say() { printf 'compare: %s\n' "$*" >&2; }
usage() { sed -n '/^# Usage:/,/^#   bench\/compare.sh --rounds 1 --cases keys-gig/{s/^# \{0,1\}//;p}' "$0" >&2; exit "$1"; }

while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || case $1 in --help|-h) usage 0 ;; *) usage 2 ;; esac
    case $1 in
        --rounds) ROUNDS=$2 ;;
        --editors) EDITORS=${2//,/ } EDITORS_NAMED=1 ;;
        --cases) CASES=${2//,/ } ;;
        --big-mb) BIG_MB=$2 ;;
        --timeout) TIMEOUT=$2 ;;
        --shots) SHOTS=$2 ;;
        --keys) KEYS=$2 ;;
        *) usage 2 ;;
    esac
    shift 2
done
CASES=$(for c in $CASES; do
        case $c in keys) echo "keys-small keys-big keys-single" ;;
            keys-gig) echo "keys-gig-end keys-gig-middle" ;; *) echo "$c" ;; esac; done \
    | tr ' ' '\n' | awk 'NF && !seen[$0]++' | tr '\n' ' ')
for n in "$ROUNDS" "$BIG_MB" "$TIMEOUT" "$IDLE_MS" "$STUCK_MS" "$KEYS" "$KEY_INTERVAL_MS" \
    "$GIG_MB" "$GIG_KEYS" "$GIG_BURST"; do
    case $n in ''|*[!0-9]*|0) say "not a positive whole number: '$n'"; exit 2 ;; esac
done
for e in $EDITORS; do
    case $e in vorlen|kwrite|geany|featherpad|mousepad|gedit) ;;
        *) say "unknown editor $e (editors: vorlen kwrite geany featherpad mousepad gedit)"; exit 2 ;;
    esac
done
for c in $CASES; do
    case $c in start|1MB|10MB|single|big|keys-small|keys-big|keys-single|keys-gig-end|keys-gig-middle) ;;
        *) say "unknown case $c (cases: start 1MB 10MB single big keys-small keys-big keys-single keys keys-gig-end keys-gig-middle keys-gig)"; exit 2 ;;
    esac
done
case $GIG_PAUSES_MS in ''|*[!0-9,]*|,*|*,|*,,*) say "not a list of pause lengths in ms: '$GIG_PAUSES_MS'"; exit 2 ;; esac
# The open cases run first, with no window manager; the key cases after them, under openbox.
OPEN_CASES="" KEY_CASES=""
for c in $CASES; do
    case $c in keys-*) KEY_CASES="$KEY_CASES $c" ;; *) OPEN_CASES="$OPEN_CASES $c" ;; esac
done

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

# The editors a case runs: typing with pauses in GIG_MB MB is Vorlen's alone
# unless the editors were named.
case_editors() {
    case $1 in
        keys-gig-*) [ -n "$EDITORS_NAMED" ] && echo "$EDITORS" \
                        || { case " $EDITORS " in *" vorlen "*) echo vorlen ;; esac; } ;;
        *) echo "$EDITORS" ;;
    esac
}
peer_packages=""
for e in $(for c in $CASES; do case_editors "$c"; done | tr ' ' '\n' | awk 'NF && !seen[$0]++'); do
    [ "$e" = vorlen ] || peer_packages="$peer_packages $e"
done
key_packages=""
[ -n "$KEY_CASES" ] && key_packages="gcc libx11-dev libxtst-dev openbox"
install_missing xvfb xdotool x11-utils dbus $key_packages $peer_packages

VORLEN=$BENCH_BUILD/vorlen
GENERATOR=$BENCH_BUILD/bench/vorlen_bench
if [ ! -x "$VORLEN" ] || [ ! -x "$GENERATOR" ]; then
    say "building Vorlen (Release) in $BENCH_BUILD"
    cmake -S "$ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
    cmake --build "$BENCH_BUILD" --target vorlen vorlen_bench >&2
fi

KEYLATENCY=$BENCH_BUILD/keylatency
if [ -n "$KEY_CASES" ] && { [ ! -x "$KEYLATENCY" ] || [ "$ROOT/bench/keylatency.c" -nt "$KEYLATENCY" ]; }; then
    say "building $KEYLATENCY"
    mkdir -p "$BENCH_BUILD"
    cc -std=c11 -O2 -Wall -Wextra -o "$KEYLATENCY" "$ROOT/bench/keylatency.c" -lXtst -lX11
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vorlen-compare.XXXXXX")
XVFB_PID=""
DBUS_PID=""
EDITOR_PID=""
WM_PID=""
cleanup() {
    [ -n "$EDITOR_PID" ] && kill -KILL "$EDITOR_PID" 2>/dev/null || true
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
    [ -n "$DBUS_PID" ] && kill "$DBUS_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say "writing the inputs to $WORK/inputs"
"$GENERATOR" --generate "$WORK/inputs" --big-mb "$BIG_MB" >/dev/null
GIG_FILE=$WORK/gig/lines-${GIG_MB}MB.txt
# The middle line of the GIG_MB MB file (81 bytes a line), counted from 1.
GIG_MIDDLE=$(( GIG_MB * 1000000 / 81 / 2 + 1 ))
case_file() {
    case $1 in
        start) echo "" ;;
        1MB) echo "$WORK/inputs/lines-1MB.txt" ;;
        10MB) echo "$WORK/inputs/lines-10MB.txt" ;;
        single) echo "$WORK/inputs/single-10MB.txt" ;;
        big|keys-big) echo "$WORK/inputs/lines-${BIG_MB}MB.txt" ;;
        keys-small) echo "$WORK/inputs/lines-10KB.txt" ;;
        keys-single) echo "$WORK/inputs/single-10MB.txt" ;;
        keys-gig-*) echo "$GIG_FILE" ;;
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
        keys-small) echo "key, end of 10 KB" ;;
        keys-big) echo "key, end of $BIG_MB MB" ;;
        keys-single) echo "key, end of 10 MB line" ;;
        keys-gig-end) echo "pauses, end of $GIG_MB MB" ;;
        keys-gig-middle) echo "pauses, mid $GIG_MB MB" ;;
    esac
}

# The keys that take an editor's caret to where case $1 types, for keylatency -g:
# the end of the text, or a new line before the middle line, by the editor's Go to Line.
place_keys() {
    local go
    case $1 in
        keys-gig-middle)
            case $2 in
                vorlen|kwrite) go=ctrl+g ;;
                gedit) go=ctrl+i ;;
                *) go=ctrl+l ;;
            esac
            # A bar (KWrite, FeatherPad) keeps the focus until Escape; a dialog is gone.
            case $2 in
                kwrite|featherpad) echo "$go wait:1000 $GIG_MIDDLE Return wait:3000 Escape wait:500 Home Return Up" ;;
                vorlen) echo "$go wait:1000 $GIG_MIDDLE shift+Tab space wait:3000 Home Return Up" ;;
                *) echo "$go wait:1000 $GIG_MIDDLE Return wait:3000 Home Return Up" ;;
            esac ;;
        *) echo "ctrl+End" ;;
    esac
}

# A display of our own: XVFB_DISPLAY when given, else the first free number from 57 on.
DISPLAY_NUMBER=${XVFB_DISPLAY:-57}
while [ -z "${XVFB_DISPLAY:-}" ] \
    && { [ -e "/tmp/.X$DISPLAY_NUMBER-lock" ] || [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ]; }; do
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
# Every editor on the X server here, whatever platform the caller chose for Qt.
unset QT_QPA_PLATFORM
export GSETTINGS_BACKEND=memory

# Sleeping without a process per poll: a read that times out on a silent FIFO.
mkfifo "$WORK/quiet"
exec {QUIET_FD}<>"$WORK/quiet"
pause() { read -r -t "$1" -u "$QUIET_FD" _ || true; }
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

editor_command() {
    case $1 in
        vorlen) echo "$VORLEN" ;;
        kwrite) echo "kwrite" ;;
        geany) echo "geany --new-instance" ;;
        featherpad) echo "featherpad --standalone" ;;
        mousepad) echo "mousepad --disable-server" ;;
        gedit) echo "gedit --standalone" ;;
        *) say "unknown editor $1"; exit 2 ;;
    esac
}

# The process's visible windows, one a line: the id, a space, the title.
window_list() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
        printf '%s %s\n' "$w" "$(xdotool getwindowname "$w" 2>/dev/null || true)"
    done
}

# Ends the processes whose parent is $1, by pid (helpers an editor or the session
# bus started), and theirs.
end_children() {
    local child
    for child in $(pgrep -P "$1" 2>/dev/null || true); do
        end_children "$child"
        kill -KILL "$child" 2>/dev/null || true
    done
}

# What the windows showed, for the remarks: a title saying read-only, a window
# that does not name the file (with no file: any window past the first).
window_remarks() {
    local name=$1 titles=$2 title remarks="" first=1
    while IFS= read -r title; do
        [ -z "$title" ] && continue
        case ${title,,} in *read-only*|*"read only"*|*readonly*) remarks="$remarks; read-only" ;; esac
        if [ -n "$name" ]; then
            [[ $title == *"$name"* ]] || remarks="$remarks; window \"$title\""
        elif [ "$first" = 0 ]; then
            remarks="$remarks; window \"$title\""
        fi
        first=0
    done <<<"$titles"
    echo "${remarks#; }"
}

# One run: prints "shown_ms settled_ms hwm_kb status<TAB>remarks". Run it in this
# shell (not in a command substitution), so that the exit trap knows the editor's pid.
# With a fourth argument, once settled, the keys are typed into the window that
# names the file and keylatency's output goes to that file.
run_once() {
    local editor=$1 file=$2 shot=$3 keys_out=${4:-} named_window=""
    local home name=""
    home=$(mktemp -d "$WORK/home.XXXXXX")
    [ -n "$file" ] && name=$(basename "$file")
    local -a command
    read -r -a command <<<"$(editor_command "$editor")"
    [ -n "$file" ] && command+=("$file")

    local t0 shown="" named="" window="" title="" titles="" polls=0
    local last_cpu=-1 last_change now stat rest cpu status=ok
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
        # Waiting for the disk is work going on, though it takes no CPU.
        [ "$1" = D ] && last_change=$now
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
                [ -z "$name" ] && named=$now
            fi
        fi
        # The titles every 100 ms until one names the file (a few processes per look);
        # that window is the editor's own, and gets the focus.
        if [ -n "$shown" ] && [ -z "$named" ] && [ $(( polls % 4 )) = 0 ]; then
            while read -r window title; do
                if [[ $title == *"$name"* ]]; then
                    named=$now
                    named_window=$window
                    xdotool windowfocus "$window" 2>/dev/null || true
                    break
                fi
            done < <(window_list "$EDITOR_PID")
        fi
        polls=$(( polls + 1 ))
        if [ -n "$named" ] && [ $(( now - last_change )) -ge $(( IDLE_MS * 1000 )) ]; then
            break
        fi
        if [ -n "$shown" ] && [ -z "$named" ] && [ $(( now - last_change )) -ge $(( STUCK_MS * 1000 )) ]; then
            status=unnamed
            break
        fi
        if [ $(( now - t0 )) -ge $(( TIMEOUT * 1000000 )) ]; then
            status=timeout
            break
        fi
        pause 0.025
    done

    local hwm=0 comm="" remarks=""
    if [ "$status" != exited ]; then
        hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$EDITOR_PID/status" 2>/dev/null || echo 0)
        comm=$(cat "/proc/$EDITOR_PID/comm" 2>/dev/null || true)
        titles=$(window_list "$EDITOR_PID" | cut -d' ' -f2-)
        remarks=$(window_remarks "$name" "$titles")
        if [ -n "$shot" ] && command -v import >/dev/null; then
            import -window root "$shot.png" 2>/dev/null || true
        fi
        if [ -n "$keys_out" ]; then
            if [ "$status" = ok ] && [ -n "$named_window" ]; then
                local key_status=0
                "$KEYLATENCY" "${KEY_OPTIONS[@]}" "$named_window" "$KEY_COUNT" "$KEY_INTERVAL_MS" \
                    >"$keys_out" 2>"$home/keys.err" || key_status=$?
                [ "$key_status" = 3 ] && remarks="${remarks:+$remarks; }no key showed"
                [ "$key_status" != 0 ] && [ "$key_status" != 3 ] \
                    && remarks="${remarks:+$remarks; }keylatency failed: $(tail -n 1 "$home/keys.err")"
                if [ -n "$shot" ] && command -v import >/dev/null; then
                    import -window root "$shot-keys.png" 2>/dev/null || true
                fi
            else
                : >"$keys_out"
            fi
        fi
    fi
    end_children "$EDITOR_PID"
    kill -KILL "$EDITOR_PID" 2>/dev/null || true
    wait "$EDITOR_PID" 2>/dev/null || true
    EDITOR_PID=""
    [ -n "$DBUS_PID" ] && end_children "$DBUS_PID"
    # The process measured must be the editor itself.
    if [ "$status" = ok ] && [ "$comm" != "$(basename "${command[0]}")" ]; then
        status="wrong-process:$comm"
    fi
    case $status in
        exited) say "$editor exited early: $(tail -n 3 "$home/stderr" | tr '\n' ' ')"
                remarks="exited early" ;;
        timeout) remarks="did not settle within $TIMEOUT s${remarks:+; $remarks}" ;;
        unnamed) remarks="no window named the file (titles: $(printf '%s' "$titles" | paste -sd '|'))" ;;
    esac
    rm -rf "$home"

    local shown_ms=-1 settled_ms
    [ -n "$shown" ] && shown_ms=$(( (shown - t0) / 1000 ))
    if [ "$status" = timeout ]; then
        settled_ms=$(( TIMEOUT * 1000 ))
    else
        # Settled is never before the window named the file.
        [ -n "$named" ] && [ "$named" -gt "$last_change" ] && last_change=$named
        settled_ms=$(( (last_change - t0) / 1000 ))
    fi
    printf '%s %s %s %s\t%s\n' "$shown_ms" "$settled_ms" "$hwm" "$status" "$remarks"
}

# ------------------------------------------------------------------ the runs

RESULTS=$WORK/results
mkdir -p "$RESULTS"
[ -n "$SHOTS" ] && mkdir -p "$SHOTS"
started=$(now_us)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
# Runs every case of $1 for every editor, ROUNDS times; the key cases keep each
# run's keys in RESULTS/CASE.EDITOR.keys.
KEY_OPTIONS=() KEY_COUNT=$KEYS
run_cases() {
    local round c file editor shot keys_out result
    for round in $(seq "$ROUNDS"); do
        for c in $1; do
            file=$(case_file "$c")
            for editor in $(case_editors "$c"); do
                KEY_OPTIONS=(-g "$(place_keys "$c" "$editor")") KEY_COUNT=$KEYS
                case $c in keys-gig-*)
                    KEY_OPTIONS+=(-b "$GIG_BURST" -p "$GIG_PAUSES_MS") KEY_COUNT=$GIG_KEYS ;;
                esac
                shot=""
                [ -n "$SHOTS" ] && [ "$round" = 1 ] && shot="$SHOTS/$c-$editor"
                keys_out=""
                case $c in keys-*) keys_out=$WORK/keys ;; esac
                run_once "$editor" "$file" "$shot" $keys_out >"$WORK/run"
                result=$(cat "$WORK/run")
                echo "$result" >>"$RESULTS/$c.$editor"
                local summary=""
                if [ -n "$keys_out" ]; then
                    grep '^key ' "$keys_out" >>"$RESULTS/$c.$editor.keys" || true
                    summary=$(sed -n 's/^summary /; keys median, p95, max ms, shown, lost: /p' "$keys_out")
                fi
                say "round $round/$ROUNDS, $(case_label "$c"), $editor: shown/settled ms, VmHWM kB, status, remarks: ${result//$'\t'/ }$summary"
            done
        done
    done
}
run_cases "$OPEN_CASES"
if [ -n "$KEY_CASES" ]; then
    # A window manager gives the new window the focus as a desktop does; no compositor.
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        pause 0.05
    done
    SMALL_KEY_CASES="" GIG_CASES=""
    for c in $KEY_CASES; do
        case $c in keys-gig-*) GIG_CASES="$GIG_CASES $c" ;; *) SMALL_KEY_CASES="$SMALL_KEY_CASES $c" ;; esac
    done
    run_cases "$SMALL_KEY_CASES"
    if [ -n "$GIG_CASES" ]; then
        say "writing $GIG_MB MB of lines to $WORK/gig (removed after its cases)"
        "$GENERATOR" --generate "$WORK/gig" --big-mb "$GIG_MB" >/dev/null
        run_cases "$GIG_CASES"
        rm -rf "$WORK/gig"
    fi
fi

# ------------------------------------------------------------------ the table

# The median of column $2 of file $1 over the runs that ended well or timed out
# (a run that timed out counts as settling at the time limit); runs that exited,
# measured another process or never named the file are left out.
LIMIT_MS=$(( TIMEOUT * 1000 ))
median() {
    awk -v col="$2" '$4 == "ok" || $4 == "timeout" { print $col }' "$1" | sort -n | awk '
        { v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# The remarks of the runs in file $1, each different one once with its count.
remarks() {
    awk -F'\t' '{ split($1, f, " "); r = $2
        if (f[4] ~ /^wrong-process/) r = f[4] (r == "" ? "" : "; " r)
        if (r != "") print r }' "$1" | sort | uniq -c | awk -v runs="$(wc -l <"$1")" '{
        n = $1; sub(/^ *[0-9]+ /, ""); printf "%s%s (%s of %s runs)", sep, $0, n, runs; sep = " / " }'
}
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
        printf (a / b < 0.1 ? "%s%.3f×\n" : "%s%.2f×\n"), bound, a / b }'
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
versions="vorlen $("$VORLEN" --version 2>/dev/null | head -n 1 | awk '{ print $NF }') (binary of $(date -r "$VORLEN" '+%F %H:%M'); source HEAD now $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo "unknown"))"
for e in $EDITORS; do
    [ "$e" = vorlen ] && continue
    versions="$versions, $e $(dpkg-query -W -f='${Version}' "$e" 2>/dev/null)"
done
elapsed=$(( ($(now_us) - started) / 1000000 ))

# Right-aligned in width $2 by characters, not bytes ("×", "≥" take more than one).
export LC_ALL=C.UTF-8
cell() { printf '%*s%s' $(( $2 > ${#1} ? $2 - ${#1} : 0 )) '' "$1"; }

echo "Vorlen beside its peers, $(date -Iseconds)"
echo "machine: $cpu, $(nproc) cores, $memory; $(. /etc/os-release && echo "$PRETTY_NAME")"
echo "Xvfb $DISPLAY 1280x1024x24; $ROUNDS alternating rounds; settled = a window names the file, then CPU time still for $IDLE_MS ms; time limit $TIMEOUT s"
echo "versions: $versions"
echo "load average at start $load_start, at end $(cut -d' ' -f1-3 /proc/loadavg); $elapsed s in all"
has_vorlen=0
case " $EDITORS " in *" vorlen "*) has_vorlen=1 ;; esac
if [ -n "$OPEN_CASES" ]; then
    echo
    echo "Opening, no window manager; medians"
    printf '%-22s  %-11s  %10s  %10s  %10s  %s\n' case editor shown settled "peak mem" "remarks"
    printf -- '-%.0s' $(seq 84); echo
    for c in $OPEN_CASES; do
        for editor in $EDITORS; do
            f=$RESULTS/$c.$editor
            printf '%-22s  %-11s  %s  %s  %s  %s\n' "$(case_label "$c")" "$editor" \
                "$(cell "$(fmt_ms "$(median "$f" 1)")" 10)" "$(cell "$(fmt_ms "$(median "$f" 2)")" 10)" \
                "$(cell "$(fmt_mb "$(median "$f" 3)")" 10)" "$(remarks "$f")"
        done
    done
fi
if [ -n "$OPEN_CASES" ] && [ "$has_vorlen" = 1 ]; then
    echo
    echo "Vorlen / peer (below 1×: Vorlen is faster or smaller; ≥/≤ where a run hit the time limit)"
    header=$(printf '%-22s  %-8s' case figure)
    for editor in $EDITORS; do [ "$editor" = vorlen ] || header="$header$(printf '  %10s' "$editor")"; done
    echo "$header"
    printf -- '-%.0s' $(seq ${#header}); echo
    for c in $OPEN_CASES; do
        for column in 1:shown 2:settled 3:memory; do
            n=${column%%:*}
            line=$(printf '%-22s  %-8s' "$(case_label "$c")" "${column#*:}")
            mine=$(median "$RESULTS/$c.vorlen" "$n")
            for editor in $EDITORS; do
                [ "$editor" = vorlen ] && continue
                line="$line  $(cell "$(ratio "$mine" "$(median "$RESULTS/$c.$editor" "$n")" $([ "$n" = 3 ] && echo 0 || echo 1))" 10)"
            done
            echo "$line"
        done
    done
fi
[ -n "$KEY_CASES" ] || exit 0

# "median p95 max shown lost late" of the keys in file $1 ("- - - 0 N 0" when none
# showed; p95 by nearest rank; late: keys that showed after more than 50 ms).
key_stats() {
    [ -s "$1" ] || { echo "- - - 0 0 0"; return; }
    awk '$3 == "lost" { lost++; next } { print $3 }
         END { if (lost) printf "lost %d\n", lost }' "$1" | sort -g | awk '
        $1 == "lost" { lost = $2; next } { v[++n] = $1 }
        END {
            if (n == 0) { printf "- - - 0 %d 0\n", lost; exit }
            median = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            r = int(0.95 * n + 0.999999); if (r < 1) r = 1
            for (i = 1; i <= n; ++i) late += v[i] > 50
            printf "%.1f %.1f %.1f %d %d %d\n", median, v[r], v[n], n, lost + 0, late + 0 }'
}
echo
echo "Key to screen, under openbox: XTEST key press to the glyph's pixels, $KEYS keys ${KEY_INTERVAL_MS} ms apart per run, at the end of the text after Ctrl+End; all keys of all rounds"
case $KEY_CASES in *keys-gig-*)
    echo "With pauses: $GIG_KEYS keys per run in bursts of $GIG_BURST, ${KEY_INTERVAL_MS} ms apart, each burst after a pause of ${GIG_PAUSES_MS//,/, } ms in turn; at the end of the text and on a new line before line $GIG_MIDDLE" ;;
esac
printf '%-24s  %-11s  %8s  %8s  %8s  %9s  %6s  %s\n' case editor median p95 max "keys" ">50 ms" remarks
printf -- '-%.0s' $(seq 98); echo
for c in $KEY_CASES; do
    for editor in $(case_editors "$c"); do
        read -r kmed kp95 kmax kn klost klate <<<"$(key_stats "$RESULTS/$c.$editor.keys")"
        unit() { [ "$1" = - ] && echo - || echo "$1 ms"; }
        printf '%-24s  %-11s  %s  %s  %s  %s  %s  %s\n' "$(case_label "$c")" "$editor" \
            "$(cell "$(unit "$kmed")" 8)" "$(cell "$(unit "$kp95")" 8)" "$(cell "$(unit "$kmax")" 8)" \
            "$(cell "$kn/$((kn + klost))" 9)" "$(cell "$klate" 6)" "$(remarks "$RESULTS/$c.$editor")"
    done
done
[ "$has_vorlen" = 1 ] || exit 0
echo
echo "Vorlen / best peer by median (the peer whose keys showed with the lowest median; below 1×: Vorlen is faster)"
printf '%-24s  %-11s  %8s  %8s  %8s\n' case "best peer" median p95 max
printf -- '-%.0s' $(seq 67); echo
for c in $KEY_CASES; do
    read -r vmed vp95 vmax _ _ _ <<<"$(key_stats "$RESULTS/$c.vorlen.keys")"
    best="" bmed="" bp95="" bmax=""
    for editor in $(case_editors "$c"); do
        [ "$editor" = vorlen ] && continue
        read -r m p x n _ _ <<<"$(key_stats "$RESULTS/$c.$editor.keys")"
        [ "$m" = - ] && continue
        if [ -z "$best" ] || awk -v a="$m" -v b="$bmed" 'BEGIN { exit !(a < b) }'; then
            best=$editor bmed=$m bp95=$p bmax=$x
        fi
    done
    if [ -z "$best" ] || [ "$vmed" = - ]; then
        printf '%-24s  %-11s  %8s  %8s  %8s\n' "$(case_label "$c")" "${best:-none}" - - -
        continue
    fi
    printf '%-24s  %-11s  %s  %s  %s\n' "$(case_label "$c")" "$best" \
        "$(cell "$(ratio "$vmed" "$bmed")" 8)" "$(cell "$(ratio "$vp95" "$bp95")" 8)" "$(cell "$(ratio "$vmax" "$bmax")" 8)"
done
