#!/usr/bin/env bash
# Start-up of the built rollcall against a bare Qt window (bench_barewindow: one big
# Chinese name and one button, same size), both cut at the same point: the first frame
# handed to the X server, which follows the server's mapping of the window.
#  - instructions from exec to that frame, counted by callgrind (steady on a busy
#    machine): RUNS runs each (3 unless set);
#  - wall-clock time to it, and peak memory, over 9 alternating starts each;
#  - with SHOTS=DIR, the window's pixels (voice off and on) and its icon property as shown, for a
#    byte-for-byte compare before and after a change.
# rollcall runs from a folder of its own with 1,000 names, voice off and on, under
# Xvfb with openbox and a session bus, as on a desktop.
#
#   bash bench/startup_instructions.sh [BUILD_DIR]
set -euo pipefail

build=$(realpath "${1:-build/default}")
runs=${RUNS:-3}
starts=9

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

for voice in off on; do
  mkdir "$work/$voice"
  cp "$build/app/rollcall" "$work/$voice/"
  for i in $(seq 0 999); do echo "学生$i"; done >"$work/$voice/名单.txt"
  printf '[Convention]\nSpeak=%s\n' "$([ $voice = on ] && echo 1 || echo 0)" >"$work/$voice/Config.ini"
done
bare=("$build/bench/bench_barewindow")

# Runs a program from its folder with a runtime directory of its own, so that no
# socket or speech server of another start is found.
in_folder() {
  local folder=$1
  shift
  local runtime
  runtime=$(mktemp -d "$work/runtime.XXXX")
  (cd "$folder" && XDG_RUNTIME_DIR=$runtime "$@")
}

# Instructions from exec to the first frame: callgrind writes its counts when the
# frame is about to be handed over, and the program is then killed.
count() {
  local out pid
  out=$(mktemp -d "$work/callgrind.XXXX")
  valgrind --tool=callgrind --callgrind-out-file="$out/counts" --dump-before='QBackingStore::flush*' \
    "$@" 2>/dev/null &
  pid=$!
  for _ in $(seq 1200); do
    grep -qs '^totals:' "$out/counts.1" && break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  awk '/^totals:/ { printf "%.1f", $2 / 1e6 }' "$out/counts.1"
}

watch() {
  "$build/bench/bench_startwatch" "$build/bench/libbench_firstframeprobe.so" "$@"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Caches (fonts, the dynamic linker's) are warm for every measured start.
in_folder "$work" watch -- "${bare[@]}" >/dev/null
in_folder "$work/off" watch -- ./rollcall >/dev/null

echo "instructions to the first frame (millions), $runs runs each:"
declare -A counted
for name in bare off on; do
  for _ in $(seq "$runs"); do
    if [ $name = bare ]; then
      counted[$name]+="$(in_folder "$work" count "${bare[@]}") "
    else
      counted[$name]+="$(in_folder "$work/$name" count ./rollcall) "
    fi
  done
done
for name in bare off on; do
  printf '  %-20s %s(median %s)\n' \
    "$(case $name in bare) echo "bare window" ;; off) echo "rollcall, voice off" ;; on) echo "rollcall, voice on" ;; esac)" \
    "${counted[$name]}" "$(tr ' ' '\n' <<<"${counted[$name]}" | grep . | median)"
done
bare_median=$(tr ' ' '\n' <<<"${counted[bare]}" | grep . | median)
off_median=$(tr ' ' '\n' <<<"${counted[off]}" | grep . | median)
awk -v r="$off_median" -v b="$bare_median" 'BEGIN { printf "  ratio, voice off: %.2fx\n", r / b }'

echo "wall clock to the first frame, $starts alternating starts each (median ms, peak memory MB):"
for i in $(seq "$starts"); do
  in_folder "$work" watch -- "${bare[@]}" >>"$work/wall.bare"
  in_folder "$work/off" watch -- ./rollcall >>"$work/wall.off"
  in_folder "$work/on" watch -- ./rollcall >>"$work/wall.on"
done
for name in bare off on; do
  frame=$(awk '/^first frame/ { print $3 }' "$work/wall.$name" | median)
  peak=$(awk '/^peak memory/ { print $3 }' "$work/wall.$name" | median)
  echo "  $name: $frame ms, $peak MB"
  declare "wall_$name=$frame"
done
awk -v r="$wall_off" -v b="$wall_bare" 'BEGIN { printf "  ratio, voice off: %.2fx\n", r / b }'

if [ -n "${SHOTS:-}" ]; then
  mkdir -p "$SHOTS"
  shots=$(realpath "$SHOTS")
  for voice in off on; do
    in_folder "$work/$voice" watch --shot "$shots/window-voice-$voice.ppm" --icon "$shots/icon" -- ./rollcall >/dev/null
  done
  echo "window as shown, voice off and on, and its icon: $shots/window-voice-{off,on}.ppm, $shots/icon"
fi
