#!/usr/bin/env bash
# Zovudaz benchmark: start-up, memory, CPU while counting, tick rhythm and chime delay, measured on
# private Xvfb servers and compared with a minimal Qt Widgets window built the same way: bare (no
# text at all) and with one label "00:00", each also counting with a 1-second QTimer.
#
#   bench/run.sh [--quick] [--startup] [--head | --source DIR] [--build-dir DIR] [--keep]
#
#   --quick      fewer runs: 3 start-ups of each program and 1 countdown round; the default is 11
#                start-ups of each and 3 rounds. Either way a 10-minute countdown of the tick probe
#                follows the rounds, so a run takes about 15 minutes (18 by default)
#   --startup    only the start-up: its time, its stages and where its memory lies; no countdown
#                rounds and no long countdown (about 2 minutes, 1 with --quick)
#   --head       measure the committed HEAD (exported with git archive) rather than the working
#                tree; the benchmark's own tools are still taken from the working tree
#   --source DIR measure the Zovudaz tree in DIR (an experiment) rather than this one
#   --build-dir  where to build (default build/bench)
#   --keep       keep the work folder with every raw figure and log
#
# Every program runs in the same clean environment: its own Xvfb server (96 dpi, no window
# manager), a private D-Bus session bus (and no system bus, so that nothing reaches the machine's
# own), and a private PulseAudio server whose one sink is a null
# sink, as a desktop session would offer; the tick probe that measures the chime also runs once
# with SDL's disk driver, which writes each sample to a file as it is handed to the output.
#
# It is run by hand and is not part of the test command. The figures go to stdout and to
# <build-dir>/results.txt; with --head the table of the main figures also replaces the section
# of docs/performance.md between its bench:results markers (and goes to <build-dir>/results.md),
# and the stage and memory tables the section between its bench:startup markers (from
# <build-dir>/startup.md); --startup writes only the latter.
set -euo pipefail
# The whole script is one block, read before it runs, so editing it meanwhile cannot upset a run.
{

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
startups=11
rounds=3
keep=0
head=0
startup_only=0
other_source=
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) startups=3 rounds=1 ;;
    --startup) startup_only=1 ;;
    --head) head=1 ;;
    --source) other_source=$(realpath "$2"); shift ;;
    --build-dir) build=$(realpath -m "$2"); shift ;;
    --keep) keep=1 ;;
    *) echo "usage: $0 [--quick] [--startup] [--head | --source DIR] [--build-dir DIR] [--keep]" >&2; exit 2 ;;
  esac
  shift
done
for tool in cmake ninja Xvfb xdotool xwininfo import dbus-daemon pulseaudio parec; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps.sh test)" >&2; exit 1; }
done
source "$root/bench/tools/session-lib.sh"

title_app="Zovudaz 1.1 ;-)"
title_base="Zovudaz baseline"

# ---------------------------------------------------------------- build
mkdir -p "$build"
source_dir=$root
measured="$(git -C "$root" rev-parse --short HEAD) with the working tree's changes"
if [ "$head" = 1 ]; then
  source_dir="$build/head-src"
  commit=$(git -C "$root" rev-parse HEAD)
  if [ "$(cat "$source_dir/.exported" 2>/dev/null)" != "$commit" ]; then
    rm -rf "$source_dir"
    mkdir -p "$source_dir"
    git -C "$root" archive HEAD | tar -x -C "$source_dir"
    echo "$commit" >"$source_dir/.exported"
  fi
  measured="$(git -C "$root" rev-parse --short HEAD)"
  measured_subject=$(git -C "$root" log -1 --format=%s "$commit")
elif [ -n "$other_source" ]; then
  source_dir=$other_source
  measured="the tree in $other_source"
fi
echo "== building (Release) $measured into $build"
cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBENCH_ZOVUDAZ_SOURCE_DIR="$source_dir" >"$build/configure.log" 2>&1 ||
  { tail -40 "$build/configure.log"; exit 1; }
cmake --build "$build" -j 8 >"$build/build.log" 2>&1 || { tail -40 "$build/build.log"; exit 1; }
app_bin="$build/zovudaz/src/app/zovudaz"
probe_bin="$build/tickprobe"
base_bin="$build/baseline"
mapwatch="$build/mapwatch"
chimewatch="$build/chimewatch"

# ---------------------------------------------------------------- work folder and services
work=$(mktemp -d /tmp/zovudaz-bench.XXXXXX)
cleanup() {
  session_stop
  if [ "$keep" = 1 ]; then echo "raw figures and logs kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
session_prepare "$work" "$source_dir/resources/chimes.wav"
session_start_bus
session_start_pulse
pulse=$SESSION_PULSE

# launch OUT DISPLAY AUDIO TITLE PROGRAM...: starts PROGRAM under mapwatch in the background in
# the clean environment, with SDL's pulseaudio or disk driver (LAUNCH_PID = the watcher; the
# program's own output goes to OUT.log, a disk driver's samples to OUT.audio).
launch() {
  local out=$1 display=$2 audio=$3 title=$4
  shift 4
  local driver=pulseaudio
  [ "$audio" = disk ] && driver=disk
  session_env "$display" SDL_AUDIODRIVER="$driver" SDL_DISKAUDIOFILE="$out.audio" \
    "$mapwatch" --title "$title" --log "$out.log" -- "$@" >"$out" 2>"$out.err" &
  LAUNCH_PID=$!
}

# wait_mapped OUT: waits for the watcher's line; sets MAP_MS, APP_PID, APP_WIN, LAUNCH_NS, MAP_NS.
wait_mapped() {
  if ! session_wait_mapped "$1" "$LAUNCH_PID"; then
    echo "the window did not come up; see $1.err and $1.log:" >&2
    cat "$1.err" "$1.log" >&2 || true
    exit 1
  fi
  read -r MAP_MS APP_PID APP_WIN LAUNCH_NS MAP_NS < <(sed -n 's/^mapped ms=\([^ ]*\) pid=\([^ ]*\) window=\([^ ]*\) launch_ns=\([^ ]*\) map_ns=\([^ ]*\)$/\1 \2 \3 \4 \5/p' "$1")
}

# finish: ends the measured program and reaps it through its watcher.
finish() {
  kill "$APP_PID" 2>/dev/null || true
  wait "$LAUNCH_PID" 2>/dev/null || true
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The scheduler's run time of every thread, in nanoseconds: the same time without the 10 ms steps.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
# Wake-ups: the context switches of every thread, voluntary or not.
wakeups() { cat /proc/"$1"/task/*/status | awk '/^(non)?voluntary_ctxt_switches:/ { s += $2 } END { print s }'; }
now_s() { date +%s.%N; }

# click_preset PLACE_LEFT DISPLAY WINDOW: clicks the middle of the preset picture whose left edge
# is PLACE_LEFT; the bar lies under the menu bar, whose height is the window's less the 160-pixel
# client area.
click_preset() {
  local h
  h=$(DISPLAY=$2 xwininfo -id "$3" | awk '/Height:/ { print $2 }')
  DISPLAY=$2 xdotool mousemove --window "$3" $(($1 + 16)) $((h - 160 + 9 + 16)) click 1
  DISPLAY=$2 xdotool mousemove 1200 780 # off the window, so no hover text stays
}

# changing DISPLAY WINDOW: succeeds when the window's picture changes within 2.5 seconds.
changing() {
  local a b i
  a=$(DISPLAY=$1 import -window "$2" rgb:- | md5sum)
  for i in 1 2 3 4 5; do
    sleep 0.5
    b=$(DISPLAY=$1 import -window "$2" rgb:- | md5sum)
    [ "$a" != "$b" ] && return 0
  done
  return 1
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minmax() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (NR) printf "%s..%s", lo, hi; else printf "-" }'; }
col() { cut -d' ' -f"$1" "$2"; }

machine="$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started_utc=$(date -u '+%Y-%m-%d %H:%M')
echo "== machine: $machine; load average $load_before"

# ---------------------------------------------------------------- 1, 2: start-up and memory
session_start_xvfb S
echo "== start-up and memory: $startups runs of each program, alternating, after one warm-up each"
: >"$work/startup.app"
: >"$work/startup.base"
: >"$work/startup.bare"
for k in $(seq 0 "$startups"); do
  for who in bare base app; do
    args=()
    case $who in
      app) bin=$app_bin title=$title_app ;;
      base) bin=$base_bin title=$title_base ;;
      bare) bin=$base_bin title=$title_base args=(--bare) ;;
    esac
    out="$work/s.$who.$k"
    launch "$out" "$XDISPLAY_S" pulse "$title" "$bin" "${args[@]}"
    wait_mapped "$out"
    sleep 5
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$APP_PID/status")
    # where that memory lies, read at the same moment
    cat "/proc/$APP_PID/smaps" >"$work/smaps.$who.$k"
    anon=$(awk '/^RssAnon:/ { print $2 }' "/proc/$APP_PID/status")
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$APP_PID/status")
    pss=$(awk '/^Pss:/ { s += $2 } END { print s }' "$work/smaps.$who.$k")
    finish
    [ "$k" -gt 0 ] && echo "$MAP_MS $rss $anon $threads $pss" >>"$work/startup.$who"
  done
  [ "$k" -eq 0 ] && continue
  printf '   run %2d: bare %7.1f ms %6d kB   baseline %7.1f ms %6d kB   zovudaz %7.1f ms %6d kB\n' "$k" \
    "$(tail -1 "$work/startup.bare" | cut -d' ' -f1)" "$(tail -1 "$work/startup.bare" | cut -d' ' -f2)" \
    "$(tail -1 "$work/startup.base" | cut -d' ' -f1)" "$(tail -1 "$work/startup.base" | cut -d' ' -f2)" \
    "$(tail -1 "$work/startup.app" | cut -d' ' -f1)" "$(tail -1 "$work/startup.app" | cut -d' ' -f2)"
done

# Where the time goes: the tick probe is the program itself with stamps at the stages of its
# start-up, and the baseline gives the same with --stages (on standard error, so in their logs).
phase_runs=5
[ "$startups" -lt 5 ] && phase_runs=$startups
: >"$work/phases.probe"
: >"$work/phases.base"
for k in $(seq 1 "$phase_runs"); do
  for who in base probe; do
    out="$work/s.$who-stages.$k"
    if [ $who = probe ]; then
      launch "$out" "$XDISPLAY_S" pulse "$title_app" "$probe_bin" "$out.ticks"
    else
      launch "$out" "$XDISPLAY_S" pulse "$title_base" "$base_bin" --stages
    fi
    wait_mapped "$out"
    sleep 0.5
    # static-init main qapplication application form1 show mapped forms, in ms after the launch
    # (the probe's application: its application object made; form1: the main window made, the
    # chime opened; forms: the dialogs, made after the first paint. The baseline has neither
    # application object nor dialogs, and its window stands for form1.)
    awk -v l="$LAUNCH_NS" -v m="$MAP_NS" '
      $1 == "phase" { t[$2] = ($3 - l) / 1e6 }
      END {
        if (!("form1" in t)) { t["application"] = t["qapplication"]; t["form1"] = t["window"]; t["forms"] = (m - l) / 1e6 }
        printf "%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f\n", t["static-init"], t["main"], t["qapplication"], t["application"], t["form1"], t["show"], (m - l) / 1e6, t["forms"]
      }' "$out.log" >>"$work/phases.$who"
    finish
  done
done

# ---------------------------------------------------------------- the start-up's account
# The stage table (medians of the stage runs) and the memory account (medians over the start-up
# runs, without the warm-ups) as Markdown, in $build/startup.md; the text summary shows them too.
calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }
verdict() { awk -v v="$1" -v lim="$2" 'BEGIN { print (v != "nan" && v + 0 < lim + 0) ? "met" : "MISSED" }'; }
for who in probe base; do
  phases=""
  for c in 1 2 3 4 5 6 7 8; do phases+=" $(col $c "$work/phases.$who" | median)"; done
  read -r "ph_static_$who" "ph_main_$who" "ph_qapp_$who" "ph_app_$who" "ph_form1_$who" "ph_show_$who" \
    "ph_map_$who" "ph_forms_$who" <<<"$phases"
done
smaps_args=()
for k in $(seq 1 "$startups"); do
  smaps_args+=("zovudaz=$work/smaps.app.$k" "baseline=$work/smaps.base.$k")
done
awk -f "$root/bench/tools/memaccount.awk" -v programs="zovudaz baseline" "${smaps_args[@]}" \
  >"$work/memaccount"
up_app=$(col 1 "$work/startup.app" | median)
up_base=$(col 1 "$work/startup.base" | median)
rss_app=$(col 2 "$work/startup.app" | median)
rss_base=$(col 2 "$work/startup.base" | median)
ratio_up=$(calc "$up_app / $up_base")
extra_mb=$(calc "($rss_app - $rss_base) / 1024")
# The target is in MB (10^6 bytes); VmRSS comes in KiB.
extra_decimal_mb=$(calc "($rss_app - $rss_base) * 1024 / 1000000")
{
  echo "Launch to \`MapNotify\`: Zovudaz $(printf '%.1f' "$up_app") ms, the baseline $(printf '%.1f' "$up_base") ms," \
    "$ratio_up x (medians of $startups alternating runs each; Zovudaz $(col 1 "$work/startup.app" | minmax) ms," \
    "the baseline $(col 1 "$work/startup.base" | minmax) ms)."
  echo "VmRSS 5 s after: $(calc "$rss_app / 1024") MiB and $(calc "$rss_base / 1024") MiB, $(awk -v v="$extra_mb" 'BEGIN { printf "%+.2f", v }') MiB ($(awk -v v="$extra_decimal_mb" 'BEGIN { printf "%+.2f", v }') MB)."
  echo
  echo "Stages of the start-up, ms after the launch (medians of $phase_runs runs of each, alternating; Zovudaz as the"
  echo "tick probe, which is the program with stamps). A stage's cost is the time from the stage above it."
  echo
  # stage ROW-NAME PROBE-END PROBE-PREVIOUS BASE-END BASE-PREVIOUS (an empty BASE-END: no such stage)
  stage() {
    awk -v n="$1" -v a="$2" -v pa="$3" -v b="$4" -v pb="$5" 'BEGIN {
      ca = a - pa
      if (b == "") { printf "| %s | %.1f | %.1f |  |  | %+.1f |\n", n, a, ca, ca; exit }
      cb = b - pb
      printf "| %s | %.1f | %.1f | %.1f | %.1f | %+.1f |\n", n, a, ca, b, cb, ca - cb
    }'
  }
  echo "| stage | Zovudaz at | its cost | baseline at | its cost | cost difference |"
  echo "| --- | ---: | ---: | ---: | ---: | ---: |"
  stage "libraries mapped and linked, static initialisation (\`fork\` to the first static constructor)" \
    "$ph_static_probe" 0 "$ph_static_base" 0
  stage "\`main\` entered" "$ph_main_probe" "$ph_static_probe" "$ph_main_base" "$ph_static_base"
  stage "\`QApplication\` made (display connected, platform plug-in, fonts)" "$ph_qapp_probe" "$ph_main_probe" \
    "$ph_qapp_base" "$ph_main_base"
  stage "the program's application object made" "$ph_app_probe" "$ph_qapp_probe" "" ""
  stage "the main window made (for Zovudaz: with the chime read and the sound output checked)" \
    "$ph_form1_probe" "$ph_app_probe" "$ph_form1_base" "$ph_qapp_base"
  stage "its first show event" "$ph_show_probe" "$ph_form1_probe" "$ph_show_base" "$ph_form1_base"
  stage "the window mapped (\`MapNotify\`)" "$ph_map_probe" "$ph_show_probe" "$ph_map_base" "$ph_show_base"
  stage "the three dialogs made, after the first paint" "$ph_forms_probe" "$ph_map_probe" "" ""
  echo
  echo "Resident memory 5 s after the map, from \`/proc/PID/smaps\` read at the same moment as VmRSS,"
  echo "by what backs it (medians over the $startups runs of each; PSS shares each page among the processes"
  echo "that map it, here mostly the pages of the libraries that Xvfb, PulseAudio and the other program share):"
  echo
  awk -f "$root/bench/tools/memtable.awk" -v a=zovudaz -v b=baseline -v an=Zovudaz "$work/memaccount"
} >"$build/startup.md"
echo "== the start-up's account"
cat "$build/startup.md"

if [ "$startup_only" = 0 ]; then
# ---------------------------------------------------------------- 3, 4, 5: countdown rounds
# Each round runs five programs at the same time, each on its own X server (without a window
# manager they would all open in the middle of the screen, one over the other):
#   count  the real program counting down rice: CPU over 60 s
#   idle   the real program with no countdown: CPU over the same 60 s, for reference
#   base   the baseline window: CPU over the same 60 s, for reference
#   label  the baseline counting a clock down in its label with a 1-second QTimer: the yardstick
#          for a countdown's CPU and wake-ups
#   barec  the bare window (no label) with the same timer, which draws nothing
#   disk   the tick probe counting down the 1-minute tea with SDL's disk driver: tick rhythm, and
#          the delay from the last tick to the chime's first sample in the driver's file
#   pulse  the same through the PulseAudio null sink, its monitor recorded with parec
for who in count idle base label barec disk pulse; do session_start_xvfb $who; done

echo "== countdown rounds: $rounds, each about 70 s"
for f in cpu.count cpu.idle cpu.base cpu.label cpu.barec drift firsttick chime.disk chime.file chime.pulse open.disk open.pulse \
  stall.disk stall.pulse; do
  : >"$work/$f"
done
hz=$(getconf CLK_TCK)
for r in $(seq 1 "$rounds"); do
  # the two probes and their chime watchers
  "$chimewatch" --file "$work/p.disk.$r.audio" --wav "$work/app/chimes.wav" --timeout 110 \
    >"$work/p.disk.$r.chime" 2>&1 &
  watch_disk=$!
  for i in $(seq 100); do
    grep -q '^watching' "$work/p.disk.$r.chime" && break
    sleep 0.05
  done
  (parec --server="$pulse" --device=bench.monitor --raw --format=s16le --rate=44100 --channels=1 \
    --latency-msec=2 2>"$work/p.pulse.$r.parec" |
    "$chimewatch" --stdin --timeout 110 >"$work/p.pulse.$r.chime" 2>&1) &
  watch_pulse=$!
  for mode in disk pulse; do
    out="$work/p.$mode.$r"
    display_var="XDISPLAY_$mode"
    launch "$out" "${!display_var}" $mode "$title_app" "$probe_bin" "$out.ticks"
    wait_mapped "$out"
    eval "probe_$mode=$APP_PID probe_win_$mode=$APP_WIN probe_watch_$mode=$LAUNCH_PID"
  done

  # the five programs measured for CPU
  for who in count idle base label barec; do
    args=()
    case $who in
      count | idle) bin=$app_bin title=$title_app ;;
      base) bin=$base_bin title=$title_base ;;
      label) bin=$base_bin title=$title_base args=(--count) ;;
      barec) bin=$base_bin title=$title_base args=(--bare --count) ;;
    esac
    out="$work/c.$who.$r"
    display_var="XDISPLAY_$who"
    launch "$out" "${!display_var}" pulse "$title" "$bin" "${args[@]}"
    wait_mapped "$out"
    eval "pid_$who=$APP_PID win_$who=$APP_WIN watch_$who=$LAUNCH_PID"
  done
  # shellcheck disable=SC2154
  click_preset 130 "$XDISPLAY_count" "$win_count" # rice
  # shellcheck disable=SC2154
  click_preset 170 "$XDISPLAY_disk" "$probe_win_disk" # tea, 1 minute
  # shellcheck disable=SC2154
  click_preset 170 "$XDISPLAY_pulse" "$probe_win_pulse"
  changing "$XDISPLAY_count" "$win_count" || { echo "the rice countdown did not start" >&2; exit 1; }
  sleep 1
  t0=$(now_s)
  # shellcheck disable=SC2154
  c0=() n0=() w0=()
  for who in count idle base label barec; do
    eval "p=\$pid_$who"
    c0+=("$(cpu_ticks "$p")") n0+=("$(cpu_ns "$p")") w0+=("$(wakeups "$p")")
  done
  sleep 60
  t1=$(now_s)
  c1=() n1=() w1=()
  for who in count idle base label barec; do
    eval "p=\$pid_$who"
    c1+=("$(cpu_ticks "$p")") n1+=("$(cpu_ns "$p")") w1+=("$(wakeups "$p")")
  done
  changing "$XDISPLAY_count" "$win_count" || { echo "the rice countdown stopped counting" >&2; exit 1; }
  i=0
  for who in count idle base label barec; do
    awk -v a="${c0[$i]}" -v b="${c1[$i]}" -v t0="$t0" -v t1="$t1" -v hz="$hz" \
      -v na="${n0[$i]}" -v nb="${n1[$i]}" -v wa="${w0[$i]}" -v wb="${w1[$i]}" \
      'BEGIN { v = 100 * (nb - na) / 1e9 / (t1 - t0); printf "%.4f %.4f %.3f\n", 100 * (b - a) / hz / (t1 - t0), (v < 0 ? 0 : v), (wb - wa) / (t1 - t0) }' \
      >>"$work/cpu.$who"
    eval "APP_PID=\$pid_$who LAUNCH_PID=\$watch_$who"
    finish
    i=$((i + 1))
  done

  # the probes end by themselves four seconds after their last tick
  for mode in disk pulse; do
    eval "APP_PID=\$probe_$mode LAUNCH_PID=\$probe_watch_$mode"
    for i in $(seq 300); do
      kill -0 "$LAUNCH_PID" 2>/dev/null || break
      sleep 0.1
    done
    finish
  done
  wait "$watch_disk" || true
  wait "$watch_pulse" || true

  summary="   round $r:"
  for mode in disk pulse; do
    ticks="$work/p.$mode.$r.ticks"
    [ -s "$ticks" ] || { echo "round $r: the $mode probe wrote no ticks; see $work/p.$mode.$r.log" >&2; exit 1; }
    # "click NS", then "tick N ENTERED_NS RETURNED_NS ACTIVE" for each tick, "released NS",
    # "stall MS AT_MS"
    read -r worst nticks first last open stall stall_at end < <(awk '
      $1 == "click" { click = $2 }
      $1 == "tick" { n++; t[n] = $3; if ($5 == 0) { last = $3; open = ($4 - $3) / 1e6 } }
      $1 == "stall" { stall = $2; at = $3 }
      END {
        worst = 0
        for (k = 1; k <= n; k++) {
          d = (t[k] - (t[1] + (k - 1) * 1e9)) / 1e6
          if (d < 0) d = -d
          if (d > worst) worst = d
        }
        end = n ? (t[n] - (t[1] + (n - 1) * 1e9)) / 1e6 : 0
        printf "%.3f %d %.3f %.0f %.3f %.3f %.3f %.3f\n", worst, n, (n ? (t[1] - click) / 1e6 : 0), last, open, stall, at, end
      }' "$ticks")
    if [ "$nticks" -lt 60 ]; then
      echo "round $r: the $mode probe saw only $nticks ticks; see $work/p.$mode.$r.log" >&2
      exit 1
    fi
    echo "$worst $nticks $end" >>"$work/drift"
    echo "$first" >>"$work/firsttick"
    echo "$open" >>"$work/open.$mode"
    echo "$stall $stall_at" >>"$work/stall.$mode"
    # disk: when the first sample was handed to the output; pulse: when the monitor gave it
    chime=$(sed -n 's/^chime ns=[0-9]* handed_ns=\([0-9]*\).*/\1/p' "$work/p.$mode.$r.chime")
    seen=$(sed -n 's/^chime ns=\([0-9]*\).*/\1/p' "$work/p.$mode.$r.chime")
    if [ -n "$chime" ] && [ "$last" != 0 ]; then
      awk -v c="$chime" -v l="$last" 'BEGIN { printf "%.3f\n", (c - l) / 1e6 }' >>"$work/chime.$mode"
      [ $mode = disk ] &&
        awk -v c="$seen" -v l="$last" 'BEGIN { printf "%.3f\n", (c - l) / 1e6 }' >>"$work/chime.file"
      summary+=" $mode: drift $worst ms, chime $(tail -1 "$work/chime.$mode") ms;"
    else
      echo "round $r: no chime seen through $mode: $(cat "$work/p.$mode.$r.chime")" >&2
      summary+=" $mode: drift $worst ms, no chime;"
    fi
  done
  echo "$summary CPU counting $(tail -1 "$work/cpu.count" | cut -d' ' -f1) %, idle $(tail -1 "$work/cpu.idle" | cut -d' ' -f1) %, baseline $(tail -1 "$work/cpu.base" | cut -d' ' -f1) %, baseline counting $(tail -1 "$work/cpu.label" | cut -d' ' -f1) %"
done
# ---------------------------------------------------------------- 6: the long countdown
# The tick probe counting down the 10-minute rice on its own X server, once the rounds are over:
# the worst drift of its 600 ticks. (Beside the rounds, their programs' start-ups and chimes made
# single ticks of it 4 to 5 ms late.) It ends by itself four seconds after its last tick.
session_start_xvfb long
launch "$work/p.long" "$XDISPLAY_long" disk "$title_app" "$probe_bin" "$work/p.long.ticks"
wait_mapped "$work/p.long"
long_pid=$APP_PID long_watch=$LAUNCH_PID
click_preset 130 "$XDISPLAY_long" "$APP_WIN" # rice
echo "== the 10-minute countdown: about 604 s"
for i in $(seq 7200); do
  kill -0 "$long_watch" 2>/dev/null || break
  sleep 0.1
done
APP_PID=$long_pid LAUNCH_PID=$long_watch
finish
[ -s "$work/p.long.ticks" ] || { echo "the long probe wrote no ticks; see $work/p.long.log" >&2; exit 1; }
read -r drift_long ticks_long end_long < <(awk '
  $1 == "tick" { n++; t[n] = $3 }
  END {
    worst = 0
    for (k = 1; k <= n; k++) {
      d = (t[k] - (t[1] + (k - 1) * 1e9)) / 1e6
      if (d < 0) d = -d
      if (d > worst) worst = d
    }
    printf "%.3f %d %.3f\n", worst, n, (n ? (t[n] - (t[1] + (n - 1) * 1e9)) / 1e6 : 0)
  }' "$work/p.long.ticks")
[ "$ticks_long" -eq 600 ] || { echo "the long probe saw $ticks_long ticks, not 600" >&2; exit 1; }
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------- report
anon_app=$(col 3 "$work/startup.app" | median)
anon_base=$(col 3 "$work/startup.base" | median)
thr_app=$(col 4 "$work/startup.app" | median)
thr_base=$(col 4 "$work/startup.base" | median)
cpu_count=$(col 1 "$work/cpu.count" | median)
cpu_idle=$(col 1 "$work/cpu.idle" | median)
cpu_base=$(col 1 "$work/cpu.base" | median)
cpu_count_ns=$(col 2 "$work/cpu.count" | median)
cpu_idle_ns=$(col 2 "$work/cpu.idle" | median)
cpu_base_ns=$(col 2 "$work/cpu.base" | median)
drift=$(col 1 "$work/drift" | median)
ticks=$(col 2 "$work/drift" | median)
end_drift=$(col 3 "$work/drift" | median)
first=$(median <"$work/firsttick")
chime_disk=$(median <"$work/chime.disk")
chime_pulse=$(median <"$work/chime.pulse")
chime_file=$(median <"$work/chime.file")
open_disk=$(median <"$work/open.disk")
open_pulse=$(median <"$work/open.pulse")
stall_disk=$(col 1 "$work/stall.disk" | median)
stall_pulse=$(col 1 "$work/stall.pulse" | median)
stall_at=$(col 2 "$work/stall.pulse" | median)
lead=$(sed -n 's/^wav_lead_ms=//p' "$work/p.disk.1.chime")
# The three side by side: start-up, memory, and the cost of counting (the baselines with their
# 1-second QTimer; CPU as milliseconds a minute, from the scheduler's run times).
side() { # side WHO-STARTUP WHO-CPU: map median, min, max, VmRSS MiB, PSS MiB, CPU ms/min, wake-ups/s
  local up=$work/startup.$1 cpu=$work/cpu.$2
  printf '%s %s %s %s %s %s %s\n' "$(col 1 "$up" | median)" "$(col 1 "$up" | sort -g | head -1)" \
    "$(col 1 "$up" | sort -g | tail -1)" "$(calc "$(col 2 "$up" | median) / 1024")" \
    "$(calc "$(col 5 "$up" | median) / 1024")" "$(calc "$(col 2 "$cpu" | median) * 600")" \
    "$(col 3 "$cpu" | median)"
}
read -r sb_map sb_min sb_max sb_rss sb_pss sb_cpu sb_wake < <(side bare barec)
read -r sl_map sl_min sl_max sl_rss sl_pss sl_cpu sl_wake < <(side base label)
read -r sa_map sa_min sa_max sa_rss sa_pss sa_cpu sa_wake < <(side app count)
ratio_label=$(calc "$sa_map / $sl_map")
ratio_cpu=$(calc "$sa_cpu / $sl_cpu")
{
  echo "| program | map, median | min | max | VmRSS | PSS | CPU counting | wake-ups counting |"
  echo "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
  printf '| the bare window (no text; its timer draws nothing) | %.1f ms | %.1f | %.1f | %.2f MiB | %.2f MiB | %.1f ms/min | %.2f /s |\n' \
    "$sb_map" "$sb_min" "$sb_max" "$sb_rss" "$sb_pss" "$sb_cpu" "$sb_wake"
  printf '| the window with one label "00:00" (its timer counts in it) | %.1f ms | %.1f | %.1f | %.2f MiB | %.2f MiB | %.1f ms/min | %.2f /s |\n' \
    "$sl_map" "$sl_min" "$sl_max" "$sl_rss" "$sl_pss" "$sl_cpu" "$sl_wake"
  printf '| Zovudaz (counting down rice) | %.1f ms | %.1f | %.1f | %.2f MiB | %.2f MiB | %.1f ms/min | %.2f /s |\n' \
    "$sa_map" "$sa_min" "$sa_max" "$sa_rss" "$sa_pss" "$sa_cpu" "$sa_wake"
  printf '| Zovudaz against the one label | %.2f x | | | %+.2f MiB | %+.2f MiB | %.2f x | %+.2f /s |\n' \
    "$ratio_label" "$(calc "$sa_rss - $sl_rss")" "$(calc "$sa_pss - $sl_pss")" "$ratio_cpu" \
    "$(calc "$sa_wake - $sl_wake")"
} >"$build/side.md"
{
  echo
  echo "Zovudaz benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $measured"
  echo "machine: $machine; load average before $load_before, after $load_after"
  echo "medians of $startups start-ups of each program (after one warm-up each) and of $rounds countdown round(s)"
  echo
  echo "Side by side (CPU and wake-ups over 60 s of counting; the baselines count with a 1-second QTimer):"
  echo
  cat "$build/side.md"
  echo
  printf '%-46s %10s %10s %8s   %s\n' "" "zovudaz" "baseline" "ratio" "target"
  printf '%-46s %10.1f %10.1f %8.2f   <= 1.2x baseline: %s\n' "launch to main window mapped (ms)" \
    "$up_app" "$up_base" "$ratio_up" "$(verdict "$ratio_up" 1.2001)"
  printf '%-46s %10.1f %10.1f %8.2f   <= baseline + 6 MB: %s (+%s MiB, +%s MB)\n' \
    "resident memory 5 s after (VmRSS, MiB)" "$(calc "$rss_app / 1024")" "$(calc "$rss_base / 1024")" \
    "$(calc "$rss_app / $rss_base")" "$(verdict "$extra_decimal_mb" 6.0001)" "$extra_mb" "$extra_decimal_mb"
  printf '%-46s %10.1f %10.1f %8.2f\n' "  of it anonymous (RssAnon, MB)" "$(calc "$anon_app / 1024")" \
    "$(calc "$anon_base / 1024")" "$(calc "$anon_app / $anon_base")"
  printf '%-46s %10s %10s\n' "  threads" "$thr_app" "$thr_base"
  printf '%-46s %10.3f %10s %8s   < 0.2 %%: %s\n' "CPU over 60 s while counting (% of one core)" \
    "$cpu_count" "" "" "$(verdict "$cpu_count" 0.2)"
  printf '%-46s %10.3f\n' "  the same from the scheduler's run times" "$cpu_count_ns"
  printf '%-46s %10.3f %10.3f\n' "CPU over 60 s, idle (% of one core)" "$cpu_idle" "$cpu_base"
  printf '%-46s %10.3f %10.3f\n' "  the same from the scheduler's run times" "$cpu_idle_ns" "$cpu_base_ns"
  printf '%-46s %10.3f %10s %8s   < 5 ms: %s\n' "tick drift over the 1-minute countdown, max (ms)" \
    "$drift" "" "" "$(verdict "$drift" 5)"
  printf '%-46s %10.3f\n' "  last tick against the first + 59 s (ms)" "$end_drift"
  printf '%-46s %10s\n' "  ticks in the 1-minute countdown" "$ticks"
  printf '%-46s %10.3f %10s %8s   < 2 ms: %s\n' "tick drift over the 10-minute countdown, max (ms)" \
    "$drift_long" "" "" "$(verdict "$drift_long" 2)"
  printf '%-46s %10.3f\n' "  last tick against the first + 599 s (ms)" "$end_long"
  printf '%-46s %10.3f\n' "  click to first tick (ms)" "$first"
  printf '%-46s %10.3f %10s %8s   < 50 ms: %s\n' "last tick to first chime sample handed out (ms)" \
    "$chime_disk" "" "" "$(verdict "$chime_disk" 50)"
  printf '%-46s %10.3f\n' "  ... seen in the disk driver's file (ms)" "$chime_file"
  printf '%-46s %10.3f\n' "  ... through PulseAudio, null sink monitor (ms)" "$chime_pulse"
  printf '%-46s %10.3f %10s\n' "  last tick handler, disk / pulse (ms)" "$open_disk" "$open_pulse"
  printf '%-46s %10.3f %10s\n' "  window thread's longest stall after it (ms)" "$stall_disk" "$stall_pulse"
  printf '%-46s %10.0f\n' "  ... beginning after the last tick (ms)" "$stall_at"
  printf '%-46s %10s\n' "  leading silence of chimes.wav (ms)" "$lead"
  echo
  cat "$build/startup.md"
  echo
  echo "spread (min..max):"
  echo "  start-up ms   zovudaz $(col 1 "$work/startup.app" | minmax), baseline $(col 1 "$work/startup.base" | minmax)"
  echo "  VmRSS kB      zovudaz $(col 2 "$work/startup.app" | minmax), baseline $(col 2 "$work/startup.base" | minmax)"
  echo "  CPU %         counting $(col 1 "$work/cpu.count" | minmax), idle $(col 1 "$work/cpu.idle" | minmax), baseline $(col 1 "$work/cpu.base" | minmax)"
  echo "  drift ms      max $(col 1 "$work/drift" | minmax), last tick $(col 3 "$work/drift" | minmax)"
  echo "  chime ms      handed out $(minmax <"$work/chime.disk"), seen in the file $(minmax <"$work/chime.file"), pulse monitor $(minmax <"$work/chime.pulse")"
} | tee "$build/results.txt"
else
  {
    echo
    echo "Zovudaz start-up, $(date -u '+%Y-%m-%d %H:%M UTC'), $measured"
    echo "machine: $machine; load average before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)"
    echo
    cat "$build/startup.md"
  } >"$build/results.txt"
fi

# ---------------------------------------------------------------- the document's sections
# Only a committed state is written into docs/performance.md: the tables name the commit measured.
# Each section between its two markers is replaced as a whole; nothing else in the document changes.

# replace_section NAME FILE: puts FILE (which holds its own markers) in the place of the section
# between <!-- bench:NAME:begin --> and <!-- bench:NAME:end -->.
replace_section() {
  local doc="$root/docs/performance.md" begin="<!-- bench:$1:begin -->" end="<!-- bench:$1:end -->"
  local begins ends new_doc
  begins=$(grep -c -x -- "$begin" "$doc" 2>/dev/null || true)
  ends=$(grep -c -x -- "$end" "$doc" 2>/dev/null || true)
  if [ "$begins" != 1 ] || [ "$ends" != 1 ] ||
    [ "$(grep -n -x -- "$begin" "$doc" | cut -d: -f1)" -gt "$(grep -n -x -- "$end" "$doc" | cut -d: -f1)" ]; then
    echo "$doc: no single $begin ... $end section; left alone (the table is in $2)" >&2
    return
  fi
  # The new text goes to a file beside the document and replaces it in one rename.
  new_doc=$(mktemp "$doc.XXXXXX")
  if awk -v table="$2" -v begin="$begin" -v end="$end" '
    $0 == begin { while ((getline line < table) > 0) print line; skip = 1; next }
    $0 == end { skip = 0; next }
    !skip { print }' "$doc" >"$new_doc" && chmod --reference="$doc" "$new_doc" && mv "$new_doc" "$doc"; then
    echo "== $doc: $1 section rewritten for $measured" >&2
  else
    rm -f "$new_doc"
    echo "$doc: could not rewrite its $1 section; left alone" >&2
  fi
}

if [ "$head" = 1 ]; then
  if [ "$startup_only" = 1 ]; then
    options="\`bench/run.sh --head --startup\` ($startups start-ups of each program)"
  elif [ "$startups" = 11 ]; then options="\`bench/run.sh --head\` (full: 11 start-ups of each program, 3 countdown rounds)"; else
    options="\`bench/run.sh --head --quick\` (3 start-ups of each program, 1 countdown round)"
  fi
  {
    echo "<!-- bench:startup:begin -->"
    echo "<!-- Written by bench/run.sh --head; edits here are lost at the next run. -->"
    echo
    echo "Measured at \`$measured\` (\"$measured_subject\"), $started_utc UTC, on $machine;"
    echo "load average $load_before before; $options."
    echo
    cat "$build/startup.md"
    echo
    echo "<!-- bench:startup:end -->"
  } >"$build/startup-section.md"
  replace_section startup "$build/startup-section.md"
fi
if [ "$head" = 1 ] && [ "$startup_only" = 0 ]; then
  # row FIGURE ZOVUDAZ BASELINE RATIO TARGET MET
  row() { printf '| %s | %s | %s | %s | %s | %s |\n' "$@"; }
  {
    echo "<!-- bench:results:begin -->"
    echo "<!-- Written by bench/run.sh --head; edits here are lost at the next run. -->"
    echo
    echo "Measured at \`$measured\` (\"$measured_subject\"), $started_utc to $(date -u '+%H:%M') UTC,"
    echo "on $machine (cores as \`nproc\` counts them); load average $load_before before, $load_after after;"
    echo "$options; medians."
    echo
    row figure Zovudaz baseline "ratio or delta" target "met?"
    row --- ---: ---: ---: --- ---
    row "launch to main window mapped" "$(printf '%.1f' "$up_app") ms" "$(printf '%.1f' "$up_base") ms" "$ratio_up x" \
      "<= 1.2 x baseline" "$(verdict "$ratio_up" 1.2001)"
    row "resident memory 5 s after (VmRSS)" "$(calc "$rss_app / 1024") MiB" "$(calc "$rss_base / 1024") MiB" \
      "$(awk -v v="$extra_mb" -v d="$extra_decimal_mb" 'BEGIN { printf "%+.2f MiB (%+.2f MB)", v, d }')" \
      "<= baseline + 6 MB" "$(verdict "$extra_decimal_mb" 6.0001)"
    row "CPU over 60 s while counting (one core)" "$(printf '%.3f' "$cpu_count") %" "" "" "< 0.2 %" \
      "$(verdict "$cpu_count" 0.2)"
    row "CPU over 60 s, idle (one core)" "$(printf '%.3f' "$cpu_idle") %" "$(printf '%.3f' "$cpu_base") %" "" "" ""
    row "tick drift, 1-minute countdown, worst tick" "$(printf '%.3f' "$drift") ms" "" "" "< 5 ms" \
      "$(verdict "$drift" 5)"
    row "tick drift, 10-minute countdown, worst tick" "$(printf '%.3f' "$drift_long") ms" "" "" "< 2 ms" \
      "$(verdict "$drift_long" 2)"
    row "last tick to first chime sample handed out" "$(printf '%.3f' "$chime_disk") ms" "" "" "< 50 ms" \
      "$(verdict "$chime_disk" 50)"
    row "... through PulseAudio (null sink monitor)" "$(printf '%.3f' "$chime_pulse") ms" "" "" "" ""
    echo
    echo "Side by side with the bare window and the window with one label; CPU and wake-ups (context"
    echo "switches of all threads) over 60 s of counting, the two baselines counting with a 1-second"
    echo "\`QTimer\`; PSS 5 s after the map:"
    echo
    cat "$build/side.md"
    echo
    echo "<!-- bench:results:end -->"
  } >"$build/results.md"
  replace_section results "$build/results.md"
fi
exit
}
