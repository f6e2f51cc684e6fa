# What the tests on GNOME's compositor share (sourced after lib.sh): mutter, nested in the test's
# Xvfb as a Wayland compositor, the program on Qt's Wayland plugin there, and the program's
# windows found on the nested output by their pixels: a picture of the bare output is taken
# before the program starts, and a window is where a later picture differs from it. Pointer and
# keys go through xdotool to the Xvfb, whose input mutter takes as a nested compositor does.
#
#   mutter_start                 # $MUTTER_XID, the bare output's picture, the pointer parked
#                                # (MUTTER_ENV: more of mutter's environment, e.g. its debug log)
#   mutter_start_main_window 1   # the usual start on mutter, the tea at 1 minute (3 if not
#                                # given); $E2E_RUN
#   mutter_wait_box BOX          # waits until the window is settled; BOX="X Y W H"
#   mutter_drag X Y DX DY        # the left button pressed at X, Y and carried by DX, DY
#
# Places are in the nested output's coordinates. Everything started here is stopped by lib.sh's
# exit trap.

MUTTER_WIDTH=800
MUTTER_HEIGHT=600
# Where the pointer waits between actions: inside the output, in its bottom-right corner, where
# no window goes. mutter draws the pointer into its output, so it must be at the same place, with
# the same shape, in every picture that is compared.
MUTTER_PARK_X=$((MUTTER_WIDTH - 2))
MUTTER_PARK_Y=$((MUTTER_HEIGHT - 2))
MUTTER_PID=""
MUTTER_XID=""
MUTTER_VERSION=""
MUTTER_BARE=""

# More of mutter's environment, set by a test before mutter_start (its debug log, say).
MUTTER_ENV=()

# Starts mutter and exports WAYLAND_DISPLAY and QT_QPA_PLATFORM for the programs started after it.
# mutter gets:
# - a session bus of its own, which it needs to publish its interfaces on; without one GLib would
#   start a bus tied to the X display that outlives the test. The bus is a process of its own
#   (not dbus-run-session) so that both are stopped by their ids;
# - its own runtime folder, without which it makes no Wayland socket, and a name for the socket;
# - the nested output's size (MUTTER_DEBUG_DUMMY_MODE_SPECS), fixed so that places are known;
# - no Xwayland (--no-x11): nothing here is an X11 client of it, and starting one takes time;
# - its settings in memory (GSETTINGS_BACKEND), from the schemas' defaults, its key bindings
#   among them, never written anywhere.
# It runs as root where the tests do, and takes the Xvfb's pointer and keys.
mutter_start() {
    e2e_require mutter dbus-daemon import convert
    local runtime="$E2E_TMP/mutter-runtime" socket=zovudaz-mutter bus bus_pid
    mkdir -m 700 -p "$runtime"
    { read -r bus && read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    local started=${EPOCHREALTIME//[!0-9]/}
    env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" DISPLAY="$DISPLAY" \
        DBUS_SESSION_BUS_ADDRESS="$bus" GSETTINGS_BACKEND=memory LC_ALL=C.UTF-8 \
        MUTTER_DEBUG_DUMMY_MODE_SPECS="${MUTTER_WIDTH}x$MUTTER_HEIGHT" "${MUTTER_ENV[@]}" \
        mutter --nested --wayland --no-x11 --wayland-display="$socket" >"$E2E_TMP/mutter.log" 2>&1 &
    MUTTER_PID=$!
    E2E_EXTRA_PIDS+=("$MUTTER_PID" "$bus_pid") # mutter stopped before its bus
    e2e_wait_for "mutter's Wayland socket and its window on the Xvfb" 20 mutter_up "$runtime/$socket"
    MUTTER_XID=$(xdotool search --onlyvisible --pid "$MUTTER_PID" | head -n1)
    # The programs keep their own runtime folder and name mutter's socket by its path.
    export WAYLAND_DISPLAY=$runtime/$socket QT_QPA_PLATFORM=wayland
    MUTTER_VERSION=$(mutter --version | head -n1)
    # The bare output, once mutter has drawn it with the pointer parked.
    mutter_park
    MUTTER_BARE="$E2E_TMP/mutter-bare.miff"
    e2e_wait_for "mutter draws its output" 20 mutter_output_still "$MUTTER_BARE"
    e2e_log "$MUTTER_VERSION on $WAYLAND_DISPLAY, window $MUTTER_XID," \
        "up in $(((${EPOCHREALTIME//[!0-9]/} - started) / 1000)) ms"
}

# Conditions for e2e_wait_for: mutter listens on its socket and shows its window.
mutter_up() {
    kill -0 "$MUTTER_PID" 2>/dev/null || { echo "mutter ended: $(cat "$E2E_TMP/mutter.log")"; return 1; }
    [ -S "$1" ] || { echo "no socket $1"; return 1; }
    [ -n "$(xdotool search --onlyvisible --pid "$MUTTER_PID" 2>/dev/null)" ] || { echo "no window"; return 1; }
}

# A picture of the nested output. The pictures compared are MIFF files, which ImageMagick writes
# at once (a PNG takes it most of a second); those left for a human are PNG.
mutter_shot() {
    import -display "$DISPLAY" -window "$MUTTER_XID" "$1"
}

# Writes the output's picture to FILE once two pictures in a row are the same and the output is
# not black (mutter has drawn its background).
mutter_output_still() {
    local file=$1 previous="$E2E_TMP/mutter-previous.miff"
    mutter_shot "$previous"
    sleep 0.1 # two pictures apart in time
    mutter_shot "$file"
    [ "$(mutter_box "$previous" "$file")" = "" ] || { echo "the output still changes"; return 1; }
    [ "$(convert "$file" -format '%[fx:maxima > 0]' info:)" = 1 ] || { echo "the output is black"; return 1; }
}

# Prints "X Y W H", the box around the pixels in which two pictures differ (nothing when they
# are the same). A difference of a few levels is not one: mutter's background is dithered anew
# when it is drawn again. The corner where the pointer is parked is left out: mutter draws the
# pointer into its output, as a busy pointer while a program's start-up sequence runs (longer
# on a loaded machine), which would stretch the box to the corner.
MUTTER_POINTER_CORNER=64
mutter_box() {
    local side=$MUTTER_POINTER_CORNER
    local corner="+$((MUTTER_WIDTH - side))+$((MUTTER_HEIGHT - side))"
    # The second picture with the first one's corner pasted in, then the difference.
    convert "$1" \( "$2" \( "$1" -crop "${side}x$side$corner" +repage \) -geometry "$corner" \
        -compose over -composite +geometry \) -compose difference -composite \
        -channel RGB -threshold 4% +channel \
        -format '%[fx:maxima > 0] %@\n' info: 2>/dev/null |
        sed -n 's/^1 \([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\)$/\3 \4 \1 \2/p'
}

# Prints the box of what lies on the output beyond its bare background, from a new picture
# (kept in $E2E_TMP/mutter-now.miff): the program's windows, nothing when none shows.
mutter_window_box() {
    mutter_shot "$E2E_TMP/mutter-now.miff"
    mutter_box "$MUTTER_BARE" "$E2E_TMP/mutter-now.miff"
}

# Prints the box once two pictures in a row show the same, so that no drawing (a window's
# animation, a redraw) is caught half done.
mutter_settled_box() {
    local first second
    first=$(mutter_window_box)
    cp "$E2E_TMP/mutter-now.miff" "$E2E_TMP/mutter-first.miff"
    sleep 0.1 # two pictures apart in time
    second=$(mutter_window_box)
    [ "$(mutter_box "$E2E_TMP/mutter-first.miff" "$E2E_TMP/mutter-now.miff")" = "" ] ||
        { echo "still drawing: $first, then $second"; return 1; }
    echo "$second"
}

# Conditions for e2e_wait_for: the settled box is BOX ("X Y W H"; "" for no window); the
# output has been drawn anew since the picture FILE.
mutter_box_is() {
    local box
    box=$(mutter_settled_box) || { echo "$box"; return 1; }
    [ "$box" = "$1" ] || { echo "the window's box is \"$box\", not \"$1\""; return 1; }
}
mutter_changed_since() {
    mutter_shot "$E2E_TMP/mutter-now.miff"
    [ -n "$(mutter_box "$1" "$E2E_TMP/mutter-now.miff")" ] || { echo "nothing changed on the output"; return 1; }
}
# The output shows what the picture FILE shows, drawing done.
mutter_shows() {
    local box
    box=$(mutter_settled_box) || { echo "$box"; return 1; }
    box=$(mutter_box "$1" "$E2E_TMP/mutter-now.miff")
    [ -z "$box" ] || { echo "the output differs from $(basename "$1") in $box"; return 1; }
}

# Waits until one window is on the output and settled, and sets BOX to "X Y W H".
mutter_wait_box() {
    local -n box_out=$1
    e2e_wait_for "a settled window on mutter's output" 20 mutter_some_box
    box_out=$(mutter_settled_box)
}
mutter_some_box() {
    local box
    box=$(mutter_settled_box) || { echo "$box"; return 1; }
    [ -n "$box" ] || { echo "no window on the output"; return 1; }
}

# The pointer to a place of the output; parked where it waits.
mutter_pointer() {
    xdotool mousemove --window "$MUTTER_XID" "$1" "$2"
}
mutter_park() {
    mutter_pointer "$MUTTER_PARK_X" "$MUTTER_PARK_Y"
}

# A click, a double-click at a place of the output.
mutter_click() {
    mutter_pointer "$1" "$2"
    sleep 0.1 # the move and the press seen apart, as a hand makes them
    xdotool click 1
}
mutter_double_click() {
    mutter_pointer "$1" "$2"
    sleep 0.1 # the move and the presses seen apart
    xdotool click --repeat 2 --delay 80 1
}

# Keys, to the window that has mutter's keyboard focus, or to mutter's own bindings.
mutter_key() {
    xdotool key --clearmodifiers "$@"
}

# Presses the left button at X, Y and carries it by DX, DY in steps, as a hand does, then
# releases it. Waits, button down, for the window box FROM to move (the compositor has taken the
# move) before the last step; BOX gets the box it was left at.
mutter_drag() {
    local x=$1 y=$2 dx=$3 dy=$4 from=$5 i
    mutter_pointer "$x" "$y"
    sleep 0.1 # the move and the press seen apart
    xdotool mousedown 1
    for i in 1 2 3 4; do
        sleep 0.05 # steps of a hand's move
        mutter_pointer $((x + dx * i / 5)) $((y + dy * i / 5))
    done
    local said
    said=$(e2e_wait_until 10 mutter_box_moved "$from") || {
        xdotool mouseup 1
        e2e_fail "the window did not follow the pointer: $said"
    }
    mutter_pointer $((x + dx)) $((y + dy))
    sleep 0.1 # the last move seen before the release
    xdotool mouseup 1
}
mutter_box_moved() {
    local box
    box=$(mutter_window_box)
    [ -n "$box" ] && [ "$box" != "$1" ] || { echo "the window is still at \"$box\""; return 1; }
}

# The program on mutter, with the usual settings, its main window on the output and settled.
# Sets E2E_RUN and MAIN_BOX ("X Y W H").
mutter_start_main_window() {
    e2e_start_on_wayland "${1:-3}"
    mutter_wait_box MAIN_BOX
}

# What the tests of the finish share, read on mutter's debug log ($E2E_TMP/mutter.log, written
# when mutter_start_logged started it): mutter's names for the windows ("W3", or "W0 (its title)"
# from mutter 48 on), the one it last focused, the ones it marked.
mutter_start_logged() {
    MUTTER_ENV=(MUTTER_VERBOSE=1 MUTTER_DEBUG=window-ops,focus,placement)
    mutter_start
    MUTTER_LOG=$E2E_TMP/mutter.log
}

# Prints the name of the window that mutter last gave the keyboard, from line FROM of its log on
# (the whole log if not given).
mutter_last_focus() {
    tail -n +"${1:-1}" "$MUTTER_LOG" | sed -n 's/.*\* Focus --> \(W[0-9]*\).*/\1/p' | tail -n1
}

# Conditions for e2e_wait_for: mutter, from line FROM of its log on (the whole log if not
# given), gave the keyboard to the window W last; marked W as needing attention; gave the
# keyboard last to another window than W.
mutter_focused() {
    local last
    last=$(mutter_last_focus "${2:-1}")
    [ "$last" = "$1" ] || { echo "the focus is on ${last:-nothing}"; return 1; }
}
mutter_marked() {
    grep -Eq "Marking $1( \(.*\))? as needing attention" < <(tail -n +"${2:-1}" "$MUTTER_LOG") ||
        { echo "$1 is not marked"; return 1; }
}
mutter_focus_elsewhere() {
    local last
    last=$(mutter_last_focus)
    [ -n "$last" ] && [ "$last" != "$1" ] || { echo "the focus is on ${last:-nothing}"; return 1; }
}

# The line count of mutter's log: what a later reading starts after.
mutter_log_lines() {
    wc -l <"$MUTTER_LOG"
}

# The program on mutter (started by mutter_start_logged) with the tea at one minute, started
# with a click on the window's status line and the key 5; then another program (foot) comes up,
# takes the keyboard, and the user types there. Sets MAIN_W and OTHER_W (mutter's names for the
# main window and foot's), MAIN_BOX and OTHER_BOX ("X Y W H") and STARTED (when the key was
# pressed, in microseconds).
mutter_finish_elsewhere() {
    e2e_require foot
    mutter_start_main_window 1
    # The main window is the first window mutter placed.
    placed() { grep -q 'Putting window W[0-9]*.* on active workspace' "$MUTTER_LOG" || { echo "no window placed"; return 1; }; }
    e2e_wait_for "mutter places the main window" 10 placed
    MAIN_W=$(sed -n 's/.*Putting window \(W[0-9]*\).* on active workspace.*/\1/p' "$MUTTER_LOG" | head -n1)
    grep -q 'WINDOW_OPS\|FOCUS' "$MUTTER_LOG" || e2e_skip "this mutter writes no debug log ($MUTTER_VERSION)"

    mutter_click_status
    xdotool key 5
    STARTED=${EPOCHREALTIME//[!0-9]/}

    local alone="$E2E_TMP/mutter-main-alone.miff"
    e2e_wait_for "the main window settles" 10 mutter_some_box
    cp "$E2E_TMP/mutter-now.miff" "$alone"
    HOME="$E2E_TMP" foot --app-id zovudaz.test.other --title Autre cat >>"$E2E_TMP/foot.log" 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
    e2e_wait_for "foot takes the keyboard" 20 mutter_focus_elsewhere "$MAIN_W"
    OTHER_W=$(mutter_last_focus)
    xdotool type --delay 50 riz
    # Where foot is (mutter 43 puts it at the output's corner, mutter 48 in its middle): what
    # changed on the output since the main window was alone, drawing done.
    e2e_wait_for "foot settles" 20 mutter_some_box
    OTHER_BOX=$(mutter_box "$alone" "$E2E_TMP/mutter-now.miff")
}

# A click on the main window's status line (clear of its pictures and of the title bar), as the
# user gives the window the keyboard.
mutter_click_status() {
    local x y w h
    read -r x y w h <<<"$MAIN_BOX"
    xdotool mousemove $((x + w / 2)) $((y + h - 8)) click 1
    mutter_park
}

# The user comes to the main window: foot, which lies over it, is dragged by its title bar
# (its top 24 pixels) past the main window's right edge, then a click on the main window; waits
# until mutter gives it the keyboard (it had not had it before).
mutter_focus_main() {
    mutter_focus_elsewhere "$MAIN_W" >/dev/null || e2e_fail "the main window had the keyboard unseen"
    local x y w h other_x other_y
    read -r x y w h <<<"$MAIN_BOX"
    read -r other_x other_y _ <<<"$OTHER_BOX"
    mutter_drag $((other_x + 40)) $((other_y + 12)) $((x + w + 10 - other_x)) 0 "$(mutter_settled_box)"
    mutter_park
    mutter_click_status
    e2e_wait_for "the click gives the main window the keyboard" 3 mutter_focused "$MAIN_W"
}
