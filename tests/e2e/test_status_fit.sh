#!/usr/bin/env bash
# The longest summary line, the galette's at 59 minutes, drawn whole in the status line under
# Debian's default font (DejaVu Sans at Qt's 9 points) and under GNOME's (Cantarell 11): the
# text ends inside the bar, its last word (the end time) is as wide as the start time, and its
# last glyph is the end time's last digit. For that the galette is started twice, a second
# apart: the end time's seconds follow the start's, so the rightmost column that differs between
# the two lines lies in their last glyph when that digit is drawn.
# ctest cases: dejavu cantarell
source "$(dirname "$0")/lib.sh"

font=${1:-dejavu}
e2e_init
e2e_require convert fc-list

# The window's own fonts' stand-in is DejaVu Sans in both cases, as on a Debian desktop.
cat >"$E2E_TMP/fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="pattern">
    <test qual="any" name="family"><string>sans-serif</string></test>
    <edit name="family" mode="prepend_first" binding="strong"><string>DejaVu Sans</string></edit>
  </match>
</fontconfig>
EOF
export FONTCONFIG_FILE="$E2E_TMP/fonts.conf"
case "$font" in
dejavu)
    # Without a desktop, Qt takes "Sans Serif" at 9 points: fontconfig's sans-serif.
    family="DejaVu Sans"
    ;;
cantarell) family=Cantarell ;;
*) e2e_fail "unknown case $font (dejavu, cantarell)" ;;
esac
families=$(fc-list : family)
grep -qx "$family" <<<"$families" ||
    e2e_fail "the font $family is not installed (scripts/install-deps.sh test)"

if [ "$font" = cantarell ]; then
    # The menu bar's height under Qt's own 9 points, to show below that the desktop's font took.
    e2e_start_main_window 11 6 3 10 3 10 59 2
    measure_menu_bar "$E2E_MAIN"
    plain_menu_bar=$MENU_BAR_HEIGHT
    e2e_stop_pid "$E2E_APP_PID"
    e2e_wait_window_gone "$MAIN"
    # The desktop's font as a platform theme gives it, through Qt's own theme for Plasma, which
    # reads kdeglobals: no theme plug-in is needed.
    mkdir -p "$E2E_TMP/config"
    printf '[General]\nfont=Cantarell,11,-1,5,50,0,0,0,0,0\nmenuFont=Cantarell,11,-1,5,50,0,0,0,0,0\n' \
        >"$E2E_TMP/config/kdeglobals"
    export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 XDG_CONFIG_HOME="$E2E_TMP/config"
fi

e2e_start_main_window 11 6 3 10 3 10 59 2
measure_menu_bar "$E2E_MAIN"
if [ "$font" = cantarell ]; then
    ((MENU_BAR_HEIGHT > plain_menu_bar)) ||
        e2e_fail "the menu bar is $MENU_BAR_HEIGHT pixels high, as under Qt's 9 points: the desktop's font did not take"
fi
read -r wx wy _ _ < <(e2e_window_geometry "$E2E_MAIN")
# The status line: 332 x 19 at the bottom of the client area; the text may take all but 6
# pixels at either end. Its rows 3 to 15 hold the text.
bar_x=$wx bar_y=$((wy + MENU_BAR_HEIGHT + 141))
text_right=$((332 - 6 - 1))

# One "X VALUE" line a pixel of the text's rows, in grey levels, X from the bar's left.
bar_pixels() {
    convert "$1" -crop "332x13+${bar_x}+$((bar_y + 3))" +repage -colorspace Gray -depth 8 txt:- |
        awk -F'[,:() ]+' 'NR > 1 { print $1, $3 }'
}
# The columns that hold ink (far from the bar's most common grey), one a line.
ink_columns() {
    bar_pixels "$1" | awk '{ v[NR] = $2; x[NR] = $1; n[$2]++ }
        END { for (g in n) if (n[g] > most) { most = n[g]; ground = g }
              for (i = 1; i <= NR; i++) { d = v[i] - ground; if (d < 0) d = -d
                                          if (d > 96) ink[x[i]] = 1 }
              for (c in ink) print c }' | sort -n
}
last_ink() { ink_columns "$1" | tail -n1 | grep . || echo -1; }
# The words of the line, "FIRST LAST" a line: ink apart from the next by 4 blank columns or more
# (a space, at these sizes; the glyphs of a word lie closer).
words() {
    ink_columns "$1" | awk 'NR == 1 { first = $1 } NR > 1 && $1 - last > 4 { print first, last; first = $1 }
        { last = $1 } END { if (NR) print first, last }'
}
# The last column where two pictures of the line differ.
last_difference() {
    paste -d' ' <(bar_pixels "$1") <(bar_pixels "$2") | awk '{ d = $2 - $4; if (d < 0) d = -d
        if (d > 96 && $1 > last) last = $1 } BEGIN { last = -1 } END { print last }'
}

shot=0
# Waits for the status line to show a text, other than the one in $1 when given.
line_shown() {
    shot=$((shot + 1))
    local file="$E2E_TMP/line$shot.png"
    e2e_screenshot "$file"
    [ "$(last_ink "$file")" -ge 0 ] || { echo "the status line is empty"; return 1; }
    if [ -n "${1:-}" ] && [ "$(last_difference "$1" "$file")" -lt 0 ]; then
        echo "the status line still shows the first start"
        return 1
    fi
    cp "$file" "$E2E_TMP/shown.png"
}

# Key 7: the galette. Its summary shows at the first tick.
e2e_key "$E2E_MAIN" 7
e2e_wait_for "the first summary shows" 10 line_shown
cp "$E2E_TMP/shown.png" "$E2E_TMP/first.png"
# A tick has passed: a start now is at least a second later.
e2e_key "$E2E_MAIN" 7
e2e_wait_for "the second summary shows" 10 line_shown "$E2E_TMP/first.png"
cp "$E2E_TMP/shown.png" "$E2E_TMP/second.png"

ink=$(last_ink "$E2E_TMP/second.png")
changed=$(last_difference "$E2E_TMP/first.png" "$E2E_TMP/second.png")
mapfile -t line < <(words "$E2E_TMP/second.png")
e2e_log "$family: the words lie at ${line[*]/ /-}; the two starts differ up to column $changed"
((${#line[@]} >= 4)) || e2e_fail "only ${#line[@]} words in the status line"
read -r start_first start_last <<<"${line[-4]}"
read -r end_first end_last <<<"${line[-1]}"
((end_last == ink && ink <= text_right)) || e2e_fail "the text runs to column $ink, past $text_right"
# The end time is as wide as the start time, give or take the digits' widths (Cantarell's differ:
# "01:29:37" is 4 pixels narrower than "00:30:37"); cut short, it lacks a digit, 6 pixels or more.
start_width=$((start_last - start_first + 1)) end_width=$((end_last - end_first + 1))
((end_width >= start_width - 5)) ||
    e2e_fail "the end time is $end_width pixels wide, the start time $start_width: the end is cut"
# And the seconds, which follow the start's, are the line's last glyph. A digit is less than 10
# pixels wide at these sizes.
((changed > ink - 10)) ||
    e2e_fail "the last glyph (ending at $ink) is the same for both starts (they differ up to $changed)"
e2e_pass "under $family the galette's line ends at column $ink with the whole end time ($end_width px, the start $start_width px)"
