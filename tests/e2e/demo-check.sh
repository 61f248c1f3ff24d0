#!/usr/bin/env bash
# Runs scripts/demo on an existing build tree with a stand-in for the window
# and checks that the window would find the gateway stand running, and that
# the stand is stopped once the demo has ended.
# Usage: demo-check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
build_dir="$2"
note="$(mktemp)"
viewer="$(mktemp)"
trap 'rm -f "$note" "$viewer"' EXIT
cat >"$viewer" <<VIEWER
#!/usr/bin/env bash
# What the window does first: the journal query against the demo's settings.
set -euo pipefail
ini="\$1"
grep -a '^WEB_SERVICE_URL=' "\$ini" | cut -d= -f2- | tr -d '\r' >"$note"
"$build_dir/tools/kordon-tool/kordon-tool" journal --ini "\$ini" >>"$note"
VIEWER
chmod +x "$viewer"

KORDON_DEMO_BUILD="$build_dir" KORDON_DEMO_VIEWER="$viewer" bash "$source_dir/scripts/demo"

base="$(head -n 1 "$note")"
[ -n "$base" ] || { echo "the viewer saw no gateway address" >&2; exit 1; }
grep -q $'^id\tstatus_id' "$note" || { echo "the journal query failed while the window was open" >&2; exit 1; }
# The journal shows the released declaration (status 8).
awk -F'\t' 'NR > 2 && $2 == "8" { found = 1 } END { exit !found }' "$note" ||
  { echo "the journal did not show the released declaration" >&2; cat "$note" >&2; exit 1; }
if curl -s -o /dev/null --max-time 5 "$base"; then
  echo "the gateway stand still answers after the demo ended" >&2
  exit 1
fi
echo "demo check: the stand ran while the window was open and stopped afterwards"
