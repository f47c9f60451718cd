#!/usr/bin/env bash
# Makes docs/form1.png, docs/form3.png and docs/aboutbox.png: the three windows as a pupil
# sees them, run under Xvfb with a real window manager (JWM) and driven with xdotool.
# Usage: make-screenshots.sh [--dpi N [--out DIR]]. With a dpi other than 96 the screen's
# Xft.dpi is N, and the pictures are named form1-Ndpi.png and so on, in DIR (docs/ unless told).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
docs="$root/docs"
dpi=96
while (($#)); do
  case "$1" in
    --dpi) dpi="${2:?--dpi needs a number}" && shift 2 ;;
    --out) docs="$(realpath -m "${2:?--out needs a folder}")" && shift 2 ;;
    *) echo "usage: $0 [--dpi N [--out DIR]]" >&2 && exit 2 ;;
  esac
done
[[ "$dpi" =~ ^[1-9][0-9]*$ ]] || { echo "screenshots: --dpi takes a whole number" >&2; exit 2; }
suffix=""
((dpi == 96)) || suffix="-${dpi}dpi"
mkdir -p "$docs"
# shellcheck source=lib/session.sh
source "$root/scripts/lib/session.sh"
# What the screen showed, for finding out why.
SESSION_FAILURE_SHOT="$build/failure.png"
make_work

echo "-- building"
(cd "$root" && cmake --workflow --preset release >/dev/null)

# 96 dpi is the windows' designed resolution, so there the pictures show the layout unscaled
# but for the substitute font's height. Other resolutions come as a desktop sets them, in the
# Xft.dpi resource; the server keeps it only while some client is connected unless told to
# keep its state (-noreset).
# Debian's JWM look without its tray, root menu or tiling, and focus by click, so the
# pointer's place decides nothing.
cat >"$work/jwmrc" <<'EOF'
<?xml version="1.0"?>
<JWM>
  <WindowStyle decorations="motif">
    <Font>Sans-10:bold</Font>
    <Width>4</Width>
    <Corner>0</Corner>
    <Foreground>#FFFFFF</Foreground>
    <Background>#555555</Background>
    <Active>
      <Foreground>#FFFFFF</Foreground>
      <Background>#0077CC</Background>
    </Active>
  </WindowStyle>
  <Desktops width="1" height="1">
    <Background type="solid">#3A6EA5</Background>
  </Desktops>
  <FocusModel>click</FocusModel>
</JWM>
EOF
session_start --wm jwm --wm-config "$work/jwmrc" -dpi "$dpi" -noreset
echo "Xft.dpi: $dpi" | xrdb -merge
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
export LC_ALL=C.UTF-8 HOME="$work/home"
mkdir -p "$HOME"

session_run "$work/app.log" "$build/glokson2"
app="$session_pid"

# The window manager's frame around a client window: its ancestor just below the root.
frame_of() {
  local id="$1" parent
  while :; do
    parent="$(xwininfo -tree -id "$id" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')"
    [[ -n "$parent" ]] || fail "no parent for window $id"
    xwininfo -id "$parent" | grep -q '(the root window)' && break
    id="$parent"
  done
  echo "$id"
}
# Waits for the window titled $1 to be shown, managed and active; sets wid and frame.
await_window() {
  wid="$(SESSION_WAIT=20 find_window "$app" "$1")" || fail "no \"$1\" window: $(cat "$work/app.log")"
  frame="$(frame_of "$wid")"
  wait_for 20 session_active_is "$wid" || fail "\"$1\" did not become the active window"
}
# Captures the frame $1 into $2 once two captures in a row agree (painting has settled).
# A blinking caret still comes and goes; of a few captures over more than a blink the
# darkest is kept, so the caret shows lit and every run gives the same picture.
capture() {
  local frame="$1" out="$2" i mean best="" best_mean=""
  capture_settled "$frame" "$work/settled.png"
  for i in 1 2 3 4 5 6 7 8; do
    import -window "$frame" "$work/c$i.png"
    mean="$(convert "$work/c$i.png" -colorspace Gray -format '%[fx:int(mean*1e9)]' info:)"
    if [[ -z "$best" ]] || ((mean < best_mean)); then
      best="$work/c$i.png" best_mean="$mean"
    fi
    sleep 0.15
  done
  # No time stamps or other text chunks, so an unchanged window makes an unchanged file.
  convert "$best" -strip "$out"
  echo "-- $(basename "$out"): $(identify -format '%wx%h' "$out")"
}
# Succeeds once frame $1 differs from picture $2 by more than a caret's blink, in the
# part given by the crop geometry $3 (whole when none).
changed_from() {
  import -window "$1" "$work/now.png"
  local crop=(-gravity NorthWest -crop 100%x100%+0+0)
  [[ -n "${3:-}" ]] && crop=(-gravity SouthEast -crop "$3")
  convert "$2" "${crop[@]}" +repage "$work/was-part.png"
  convert "$work/now.png" "${crop[@]}" +repage "$work/now-part.png"
  (($(pixels_differ "$work/was-part.png" "$work/now-part.png") > 60))
}
echo "-- main window"
await_window 'Глоксон №2'
main="$wid"
main_frame="$frame"
import -window "$main_frame" "$work/empty.png"
# Focus starts in input 1; Tab leads to input 2 and on past the outputs to «Обработать».
xdotool type --delay 40 'привет'
xdotool key Tab
xdotool type --delay 40 '5'
wait_for 10 changed_from "$main_frame" "$work/empty.png" || fail "typing changed nothing"
import -window "$main_frame" "$work/typed.png"
xdotool key Tab Tab Tab space
# The refusal captions sit right of the buttons, below the panel.
wait_for 10 changed_from "$main_frame" "$work/typed.png" 50%x40%+0+0 ||
  fail "«Обработать» showed no refusal caption"
capture "$main_frame" "$docs/form1$suffix.png"

echo "-- About box"
pick_menu "$app" "$main" 2 1 2 "$dpi"
await_window 'О программе'
capture "$frame" "$docs/aboutbox$suffix.png"
xdotool key Return
gone() { ! xdotool search --all --onlyvisible --pid "$app" --name "^$1\$" >/dev/null 2>&1; }
wait_for 10 gone 'О программе' || fail "Enter did not close the About box"

echo "-- help window"
pick_menu "$app" "$main" 2 2 2 "$dpi"
await_window 'Справка'
help="$wid"
capture "$frame" "$docs/form3$suffix.png"

echo "-- closing"
wmctrl -i -c "$help"
wait_for 10 gone 'Справка' || fail "the help window did not close"
close_expecting_success "$app" "$main"
echo "-- done"
