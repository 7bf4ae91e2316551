#!/usr/bin/env bash
# Measures the processor time that ARTSPLIT and PICSHOW use while they wait for a key, on each
# display: the window (under a virtual X server), the terminal (inside tmux) and the headless one.
#
#   tests/display/idle_cpu.sh [BUILD-FOLDER]      (default: build)
#
# IDLE_SECONDS sets how long each wait is measured (default 10). The figure is the time the program
# spent on a processor, from /proc/PID/schedstat, as a share of one core over that wait.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
seconds=${IDLE_SECONDS:-10}
work=$(mktemp -d)
xvfb_pid=
tmux_socket="$work/tmux.socket"

cleanup() {
    tmux -S "$tmux_socket" kill-server 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

for program in artsplit picshow; do
    if [ ! -x "$build/$program" ]; then
        echo "idle_cpu: $build/$program is not built" >&2
        exit 1
    fi
done

# A library of one clip (a DAT file of 572 bytes and its name file) and a C picture saved from it.
/usr/bin/python3 - "$work" <<'EOF'
import sys
folder = sys.argv[1]
rows = bytes((0xFF if y == 0 else (0x80 >> (y % 8)) | 0x01) for y in range(52) for x in range(11))
open(folder + "/BENCH.DAT", "wb").write(rows)
open(folder + "/BENCH.NAM", "wb").write(b"BENCH".ljust(16, b" "))
EOF
(cd "$work" && PCDISPLAY=headless PCDISPLAY_KEYS="C ESC" "$build/artsplit" BENCH.DAT >/dev/null)
[ -f "$work/BENCH.PIC" ] || { echo "idle_cpu: could not make the picture" >&2; exit 1; }

# Nanoseconds that process PID has spent on a processor.
cpu_ns() { cut -d' ' -f1 "/proc/$1/schedstat"; }

# Prints one line: the display, the program and its share of one core while it waited.
report() {
    local display=$1 program=$2 pid=$3
    local before after
    if [ "$(cat "/proc/$pid/comm")" != "$program" ]; then
        echo "idle_cpu: process $pid is not $program" >&2
        exit 1
    fi
    before=$(cpu_ns "$pid")
    sleep "$seconds"
    after=$(cpu_ns "$pid")
    awk -v d="$display" -v p="$program" -v ns=$((after - before)) -v s="$seconds" \
        'BEGIN { printf "%-9s %-9s %8.3f ms of processor time in %d s: %.4f%% of one core\n", d, p, ns / 1e6, s, ns / (s * 1e7) }'
}

# Waits up to 20 s for a condition given as a command.
wait_for() {
    for _ in $(seq 200); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    echo "idle_cpu: gave up waiting for: $1" >&2
    return 1
}

arguments_of() { if [ "$1" = artsplit ]; then echo BENCH.DAT; else echo BENCH.PIC; fi; }

# ---- The window ----
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb_pid <&3
read -r number <&3
display=":$number"
for program in artsplit picshow; do
    (cd "$work" && DISPLAY=$display PCDISPLAY=sdl exec "$build/$program" "$(arguments_of "$program")" >/dev/null 2>&1) &
    pid=$!
    wait_for "DISPLAY=$display xdotool search --onlyvisible --name '^$program\$' >/dev/null 2>&1"
    window=$(DISPLAY=$display xdotool search --onlyvisible --name "^$program\$" | head -1)
    sleep 1
    report sdl "$program" "$pid"
    DISPLAY=$display xdotool windowfocus --sync "$window" key Escape
    wait "$pid" || true
done

# ---- The terminal ----
tmux -S "$tmux_socket" -f /dev/null new-session -d -x 200 -y 60 -s bench "env -u DISPLAY -u WAYLAND_DISPLAY PS1='$ ' /bin/sh"
for program in artsplit picshow; do
    rm -f "$work/pid"
    tmux -S "$tmux_socket" send-keys -t bench -l \
        "cd $work && COLORTERM=truecolor PCDISPLAY=terminal sh -c 'echo \$\$ > pid; exec $build/$program $(arguments_of "$program")'"
    tmux -S "$tmux_socket" send-keys -t bench Enter
    wait_for "[ -s '$work/pid' ] && [ \"\$(tmux -S '$tmux_socket' display -p -t bench '#{alternate_on}')\" = 1 ]"
    pid=$(cat "$work/pid")
    sleep 1
    report terminal "$program" "$pid"
    tmux -S "$tmux_socket" send-keys -t bench Escape
    wait_for "! kill -0 $pid 2>/dev/null"
done

# ---- Headless: keys come from the script, so the programs never wait; the whole run instead ----
for program in artsplit picshow; do
    start=$(date +%s%N)
    (cd "$work" && PCDISPLAY=headless PCDISPLAY_KEYS="ESC" "$build/$program" "$(arguments_of "$program")" >/dev/null)
    end=$(date +%s%N)
    printf '%-9s %-9s never waits for a key (its keys are scripted); the whole run took %.1f ms of wall time\n' headless "$program" "$(awk -v n=$((end - start)) 'BEGIN { print n / 1e6 }')"
done
