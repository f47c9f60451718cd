#!/usr/bin/env bash
# Stage: a pupil's round with the real Orca screen reader under Xvfb, with a Russian voice: each
# case presses its keys and waits, within a bound, for the phrases speech-dispatcher is given
# after them, and checks that phrases which do not belong there are not among them.
set -euo pipefail
root="${GLOKSON_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# shellcheck source=../lib/session.sh
source "$root/scripts/lib/session.sh"
program="${GLOKSON_PROGRAM:-$root/build-test/glokson2}"
build="${GLOKSON_BINARY_DIR:-$(dirname "$program")}"
# Seconds a phrase may take to be spoken after its keys.
hear_wait="${SCREEN_READER_WAIT:-20}"

# The speech services, run as the first process of a PID namespace of their own (below): the
# session bus that the accessibility bus starts from, speech-dispatcher and Orca. Orca refuses
# to start beside another Orca of the same user, and `orca --replace` would end every other one
# on the machine; in the namespace it sees no other, and when the namespace's first process
# ends, everything started in it ends too.
if [[ "${1:-}" == --services ]]; then
  dir="$2"
  dbus-daemon --session --nofork --address="unix:path=$dir/bus" >"$dir/dbus.log" 2>&1 &
  speech-dispatcher --run-single --timeout 0 --config-dir "$dir/speechd" \
    --communication-method unix_socket --socket-path "$dir/speechd.sock" \
    --pid-file "$dir/speechd.pid" >"$dir/speechd.out" 2>&1 &
  wait_for 20 test -S "$dir/speechd.sock" || fail "speech-dispatcher did not start: $(cat "$dir/speechd.out")"
  wait_for 20 test -S "$dir/bus" || fail "the session bus did not start: $(cat "$dir/dbus.log")"
  # Orca 48 would watch the keys on the root window (AT-SPI's X11 device), which X gives none of
  # while a window has the focus, as the window manager gives it; the legacy device takes them
  # from the program's own accessibility bridge, as Orca 43 always does.
  ATSPI_USE_LEGACY_DEVICE=1 orca --user-prefs "$dir/orca" --debug-file "$dir/orca-debug.out" >"$dir/orca.log" 2>&1 &
  wait
  exit 0
fi

for command in orca speech-dispatcher dbus-daemon unshare xclip; do
  command -v "$command" >/dev/null || fail "$command is not installed (scripts/install-deps.sh)"
done
[[ -x "$program" ]] || fail "no program at $program"
[[ -x /usr/lib/speech-dispatcher-modules/sd_espeak-ng ]] ||
  fail "speech-dispatcher's espeak-ng module is not installed (scripts/install-deps.sh)"
# In a chroot (the Debian 13 stage's tree) / is no mount point, whose propagation unshare would
# fail to set; entering the tree made every mount of its namespace private already.
namespace=(--pid --fork --mount-proc)
mountpoint -q / || namespace+=(--propagation unchanged)
unshare "${namespace[@]}" true 2>/dev/null ||
  skip "this machine lets no process make a PID namespace of its own"

session_start --wm jwm
dir="$work/speech"
mkdir -p "$dir"/{home,config,cache,data,speechd-log,orca}
# Every setting and cache of the speech programs, Orca's included, lives in the stage's folder.
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" \
  XDG_DATA_HOME="$dir/data" GSETTINGS_BACKEND=memory
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" SPEECHD_ADDRESS="unix_socket:$dir/speechd.sock"
# Orca's own words (roles, "selected") as a Russian desktop gives them.
export LANGUAGE=ru
unset AT_SPI_BUS_ADDRESS

# speech-dispatcher with espeak-ng, logging each text it is given; the sound goes to ALSA's null
# device, which takes it at once, so that each text is done with quickly.
cp -r /etc/speech-dispatcher/. "$dir/speechd"
chmod -R u+w "$dir/speechd"
cat >>"$dir/speechd/speechd.conf" <<EOF
LogLevel 5
LogDir "$dir/speechd-log"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
DefaultLanguage "ru"
AudioOutputMethod "alsa"
AudioALSADevice "null"
EOF
# Orca's settings: espeak-ng's Russian voice at Orca's fastest rate, as the school's settings
# would name it (see the README), and no braille display to look for.
cat >"$dir/orca/user-settings.conf" <<'EOF'
{
  "general": {
    "enableSpeech": true,
    "enableBraille": false,
    "speechServerFactory": "speechdispatcherfactory",
    "voices": {
      "default": {"established": true, "rate": 99,
                  "family": {"lang": "ru", "dialect": "", "variant": null}}
    }
  },
  "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {}, "keybindings": {}}},
  "pronunciations": {},
  "keybindings": {}
}
EOF
log="$dir/speechd-log/speech-dispatcher.log"
unshare "${namespace[@]}" --kill-child "$0" --services "$dir" >"$dir/services.log" 2>&1 &
services=$!
# unshare waits out SIGTERM; killed, it takes the namespace's first process with it, and the
# kernel then ends every process left in the namespace.
stop_services() {
  kill -KILL "$services" 2>/dev/null || true
  wait "$services" 2>/dev/null || true
}
at_exit stop_services
at_exit_keep_logs() { [[ -z "${SCREEN_READER_KEEP:-}" ]] || cp -r "$dir" "$SCREEN_READER_KEEP"; }
at_exit at_exit_keep_logs

# What speech-dispatcher was given to speak from byte $1 of its log on: one text a line, with
# Orca's index marks taken out.
spoken_since() {
  [[ -f "$log" ]] || return 0
  tail -c +"$(($1 + 1))" "$log" | sed -n 's/.*Incoming text: |\(.*\)|$/\1/p' |
    sed -e 's/<[^>]*>//g' -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&amp;/\&/g'
}
log_size() { if [[ -f "$log" ]]; then stat -c %s "$log"; else echo 0; fi; }

trimmed() { sed 's/^[[:space:]]*//;s/[[:space:]]*$//' <<<"$1"; }

# Whether phrase $2 was spoken since byte $1; "A >> B >> C" is A, then B after it, then C.
heard_phrase() {
  local text part rest="$2"
  text="$(spoken_since "$1" | tr '\n' ' ')"
  while :; do
    part="${rest%% >> *}"
    [[ "$text" == *"$part"* ]] || return 1
    text="${text#*"$part"}"
    [[ "$rest" == *" >> "* ]] || return 0
    rest="${rest#* >> }"
  done
}
hear() {
  wait_for "$hear_wait" heard_phrase "$1" "$2" ||
    fail "«$2» was not spoken within $hear_wait s; spoken: $(spoken_since "$1" | tr '\n' '/')"
}

run_case() {
  local name keys must must_not start token phrase
  IFS='|' read -r name keys must must_not <<<"${1//$'\n'/ }"
  name="$(trimmed "$name")"
  start="$(log_size)"
  IFS=',' read -ra tokens <<<"$keys"
  for token in "${tokens[@]}"; do
    token="$(trimmed "$token")"
    case "$token" in
      type:*) session_type "${token#type:}" ;;
      paste:*)
        printf '%s' "${token#paste:}" | xclip -selection clipboard -i >/dev/null 2>&1
        session_keys ctrl+v
        ;;
      hear:*) hear "$start" "${token#hear:}" ;;
      *) session_keys "$token" ;;
    esac
  done
  IFS=',' read -ra phrases <<<"$must"
  for phrase in "${phrases[@]}"; do
    phrase="$(trimmed "$phrase")"
    [[ -z "$phrase" ]] || hear "$start" "$phrase"
  done
  IFS=',' read -ra phrases <<<"$must_not"
  for phrase in "${phrases[@]}"; do
    phrase="$(trimmed "$phrase")"
    [[ -z "$phrase" ]] || ! heard_phrase "$start" "$phrase" ||
      fail "case «$name»: «$phrase» was spoken: $(spoken_since "$start" | tr '\n' '/')"
  done
  echo "-- $name: $(spoken_since "$start" | tr '\n' '/')"
}

wait_for 60 test -S "$dir/bus" || fail "the speech services did not start: $(cat "$dir/services.log")"
# Orca greets once it is up and speaking.
wait_for 60 grep -q 'Incoming text' "$log" 2>/dev/null || fail "Orca said nothing: $(cat "$dir/services.log")"

# The program, with Qt's accessibility bridge on, as a screen reader's desktop has it.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 session_run "$work/app.log" "$program"
app="$session_pid"
window="$(find_window "$app" 'Глоксон №2')" || fail "no window: $(session_log "$app")"
session_focus "$window"
# speech-dispatcher 0.11 folds "№" into "No" (Unicode compatibility normalisation) before its
# Russian symbol table could say «номер», so the title is matched without it.
hear 0 "Глоксон"
hear 0 "Вход 1"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")"
homepage="$(sed -n 's/^GLOKSON_HOMEPAGE:[A-Z]*=//p' "$build/CMakeCache.txt")"
[[ -n "$version" && -n "$homepage" ]] || fail "no version or home page in $build/CMakeCache.txt"
# The device's refusals, from the case that refuses both inputs.
device_case "both empty"
refusal1="$case_caption1"
# Orca has punctuation spoken, by name: "Version 1,1" reaches the voice as "Version 1 ,1" and
# the web line as "www точка example ...", so these are matched word by word.
version_words="Version ${version%%.*} >> ${version#*.}"
homepage_words="$(sed -E 's/[^[:alnum:]]+/ >> /g; s/^ >> //; s/ >> $//' <<<"$homepage")"
refusal2="$case_caption2"
# The comma between its two parts is spoken too.
device_case "93 1" " >> "

# Each case: its name | its keys | phrases that must be spoken after them | phrases that must not.
# Keys and phrases are separated by commas; keys are xdotool's names, "type:T" types T,
# "paste:T" pastes T with Ctrl+V, "hear:P" waits for phrase P before the keys after it. A phrase
# "A >> B" is A and, spoken after it, B. Each case starts where the last one left the focus; the
# first starts in «Вход 1».
cases=(
  "a good press | type:4, Tab, type:5, Tab, Tab, Tab, hear:Обработать, space |
    Выход 1 10. Выход 2 2 | $refusal1, $refusal2"
  "Tab into filled boxes | Tab, hear:Очистить, Tab, hear:Вход 1 >> 4, Tab, hear:Вход 2 >> 5, Tab, hear:Выход 1 >> 10, Tab |
    Вход 1 >> 4 >> Вход 2 >> 5 >> Выход 1 >> 10 >> Выход 2 >> 2 | $refusal1"
  "Shift+Tab into filled boxes | shift+Tab, hear:Выход 1 >> 10, shift+Tab, hear:Вход 2 >> 5, shift+Tab |
    Выход 1 >> 10 >> Вход 2 >> 5 >> Вход 1 >> 4 | Выход 1 10. Выход 2 2"
  "a refusal of input 1 | ctrl+a, paste:привет, Tab, Tab, Tab, Tab, hear:Обработать, Return |
    $refusal1 | $refusal2, Выход 1 10"
  "a refusal of input 2 | Tab, Tab, hear:Вход 1, ctrl+a, type:5, Tab, ctrl+a, type:1000, Tab, Tab, Tab, hear:Обработать, Return |
    $refusal2 | $refusal1, Выход 1 10"
  "a refusal of both | Tab, Tab, hear:Вход 1, ctrl+a, paste:привет, Tab, Tab, Tab, Tab, hear:Обработать, space |
    $refusal1. $refusal2 | Выход 1 10"
  "the same press again | space | $refusal1. $refusal2 | Выход 1 10"
  "93 and 1 | shift+Tab, shift+Tab, shift+Tab, shift+Tab, hear:Вход 1, type:$case_input1, Tab, type:$case_input2, Tab, Tab, Tab, hear:Обработать, space |
    Выход 1 $case_output1. Выход 2 $case_output2 | $refusal1, $refusal2"
  "a negative input 2 | shift+Tab, shift+Tab, shift+Tab, hear:Вход 2, type:-5, Tab, Tab, Tab, hear:Обработать, space |
    Выход 1 >> 10. Выход 2 9 >> 64365076099296 | Выход 1 2., $refusal1, $refusal2"
  "2000 in input 2 | shift+Tab, shift+Tab, shift+Tab, hear:Вход 2, type:2000, Tab, Tab, Tab, hear:Обработать, space |
    $refusal2 | Выход 1 2. Выход 2, $refusal1"
  "a number past 32 bits in input 2 | shift+Tab, shift+Tab, shift+Tab, hear:Вход 2, type:99999999999, Tab, Tab, Tab, hear:Обработать, space |
    $refusal2 | Выход 1 2. Выход 2, $refusal1"
  "a word in input 2 | shift+Tab, shift+Tab, shift+Tab, hear:Вход 2, type:abc, Tab, Tab, Tab, hear:Обработать, space |
    $refusal2 | Выход 1 2. Выход 2, $refusal1"
  "4 and 5 after refusals | shift+Tab, shift+Tab, shift+Tab, shift+Tab, hear:Вход 1, type:4, Tab, type:5, Tab, Tab, Tab, hear:Обработать, space |
    Выход 1 10. Выход 2 2 | $refusal1, $refusal2"
  "clearing by Enter | Tab, hear:Очистить, Return | Очистить входы и выходы >> Вход 1 |
    $refusal1, $refusal2, привет"
)
# The About box opened and closed again and again: every opening speaks its credit lines, once,
# however Orca's handling of the Enter that opens it falls against the box's activation.
about_openings="${SCREEN_READER_ABOUT_OPENINGS:-20}"
for ((opening = 1; opening <= about_openings; opening++)); do
  cases+=(
    "the About box, opening $opening | alt, hear:Файл, Right, hear:Помощь, Down, hear:О программе, Return |
      Программа написана в 2026 году, командой проекта >> Глоксон, OK >> $version_words, $homepage_words |
      $refusal1, Программа написана >> Программа написана"
    "the About box closed by Enter, opening $opening | Return | Вход 1 | Version"
  )
done
cases+=(
  "the help text line by line | alt, hear:Файл, Right, hear:Помощь, Down, hear:О программе, Down, hear:Справка, Return, hear:только для чтения, Down, hear:Эта программа, Down, hear:два входа и два выхода, Down |
    Эта программа может служить >> два входа и два выхода >> Ваша задача | Не могу обработать"
  "the help text a line back | Up | два входа и два выхода | Ваша задача"
)

# Orca reads a caret move as a line only after an arrow key it heard itself, so every Orca must
# echo the keys typed (the first case types 4 into «Вход 1»).
orca_version="$(orca --version 2>/dev/null | head -n1)"
first=yes
for entry in "${cases[@]}"; do
  start_of_case="$(log_size)"
  run_case "$entry"
  if [[ -n "$first" ]]; then
    first=""
    spoken_since "$start_of_case" | sed 's/[[:space:]]*$//' | grep -qx 4 ||
      fail "Orca (${orca_version:-its version unknown}) echoed no key typed: $(spoken_since "$start_of_case" | tr '\n' '/')"
  fi
done

# espeak-ng was asked for its Russian voice, so "№" and the captions sound as a pupil hears them.
grep -Eq 'SET (SELF )?LANGUAGE ru|language.*\bru\b' "$log" ||
  fail "speech-dispatcher was never set to Russian"
close_expecting_success "$app" "$window"
