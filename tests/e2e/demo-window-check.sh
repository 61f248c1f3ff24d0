#!/usr/bin/env bash
# The demo's window step (scripts/demo-window), run twice on a program folder
# that holds the user's own settings, with a stand-in for the program: like
# the program, the stand-in reads the Shlagbaum.ini beside its executable and
# writes it back when it closes. The user's Shlagbaum.ini must come out byte
# for byte as it went in, each window must have read that run's demo settings,
# and the demo's program folder must be gone afterwards.
# Usage: demo-window-check.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "demo window check: $*" >&2; exit 1; }

program="$scratch/install"
mkdir -p "$program/temp" "$program/XSD/DT"
# The user's settings: Windows-1251 text with CR LF lines, as the suite writes them.
printf '[OAIS]\r\nWEB_SERVICE_URL=https://gateway.example/ServiceISZL/\r\nTokenISZL=users-own\r\n[FILE]\r\nIN=\xc2\xf5\xee\xe4\r\n' \
  >"$program/Shlagbaum.ini"
cp "$program/Shlagbaum.ini" "$scratch/users-settings"
printf 'log line\n' >"$program/temp/exchange.log"
# The user's own local archive beside the program.
printf 'the users archive\n' >"$program/KordonArchive.sqlite"
printf '<xs:schema/>\n' >"$program/XSD/DT/schema.xsd"
cat >"$program/Kordon" <<'STANDIN'
#!/usr/bin/env bash
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
{
  grep -a '^WEB_SERVICE_URL=' "$here/Shlagbaum.ini" | cut -d= -f2- | tr -d '\r'
  [ -f "$here/XSD/DT/schema.xsd" ] && echo "schemas beside the program"
  [ -e "$here/temp/exchange.log" ] && echo "the user's log beside the program"
  [ -f "$here/KordonArchive.sqlite" ] && head -n 1 "$here/KordonArchive.sqlite"
} >>"$DEMO_WINDOW_NOTE"
# Closing saves the settings beside the executable, as the program does,
# and the archive beside it takes what the window did.
printf '[OAIS]\r\nWEB_SERVICE_URL=saved-on-close\r\n' >"$here/Shlagbaum.ini"
printf 'written by the window\n' >>"$here/KordonArchive.sqlite"
mkdir -p "$here/temp"
STANDIN
chmod +x "$program/Kordon"

export DEMO_WINDOW_NOTE="$scratch/note"
for run in 1 2; do
  work="$scratch/work$run"
  mkdir -p "$work"
  printf '[OAIS]\r\nWEB_SERVICE_URL=http://127.0.0.1:4%s000/ServiceISZL/\r\n' "$run" >"$work/Shlagbaum.ini"
  # The second run's demo made an archive of its own; the first made none.
  [ "$run" = 2 ] && printf 'the demos archive\n' >"$work/archive.sqlite"
  bash "$source_dir/scripts/demo-window" "$program" "$work/Shlagbaum.ini" "$work" ||
    fail "run $run of the window step failed"
  [ ! -e "$work/program" ] || fail "run $run left its program folder behind"
done

cmp "$scratch/users-settings" "$program/Shlagbaum.ini" || fail "the user's Shlagbaum.ini was changed"
ls "$program" | grep -q '^Shlagbaum.ini.' && fail "a copy was left beside the user's Shlagbaum.ini: $(ls "$program")"
expected="$(printf '%s\n' "http://127.0.0.1:41000/ServiceISZL/" "schemas beside the program" \
  "http://127.0.0.1:42000/ServiceISZL/" "schemas beside the program" "the demos archive")"
[ "$(cat "$DEMO_WINDOW_NOTE")" = "$expected" ] ||
  fail "the windows did not read the demo's settings with the program's files:
$(cat "$DEMO_WINDOW_NOTE")"
[ "$(cat "$program/temp/exchange.log")" = "log line" ] || fail "the user's log was changed"
[ "$(cat "$program/KordonArchive.sqlite")" = "the users archive" ] || fail "the user's archive was changed"
echo "demo window check: the user's settings came through two windows unchanged"
