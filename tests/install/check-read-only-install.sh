#!/usr/bin/env bash
# Checks an installed Kordon the way a user meets it after installing the
# package: the program folder is read-only, the user is new and the home
# folder empty.
#
#   check-read-only-install.sh --install BUILD_DIR   # cmake --install of the build's program
#   check-read-only-install.sh --deb PACKAGE.deb     # the package's files, as dpkg-deb -x gives them
#
# Every picture the user guide names must be in the installation; then
# `Kordon --screenshots` must complete from the read-only folder (as the user
# "nobody" when run by root, who could write anywhere), writing nothing
# there, and the user's settings file must appear under the home folder's
# ".config/kordon/".
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ $# -eq 2 ] || fail "usage: $0 --install BUILD_DIR | --deb PACKAGE.deb"
work="$(mktemp -d)"
trap 'chmod -R u+w "$work" 2>/dev/null || true; rm -rf "$work"' EXIT
chmod 755 "$work"
root="$work/root"
mkdir "$root"
case "$1" in
    --install)
        "${CMAKE:-cmake}" --install "$2" --prefix "$root" --component kordon >/dev/null
        folder="$root"
        ;;
    --deb)
        dpkg-deb -x "$2" "$root"
        folder="$root/opt/kordon"
        ;;
    *) fail "unknown form $1" ;;
esac
[ -x "$folder/Kordon" ] || fail "no Kordon in $folder"

guide="$folder/docs/user-guide.md"
[ -f "$guide" ] || fail "no user guide at $guide"
pictures=0
while read -r picture; do
    [ -f "$folder/docs/$picture" ] || fail "the guide names a missing picture: docs/$picture"
    pictures=$((pictures + 1))
done < <(grep -o '!\[[^]]*\]([^)]*)' "$guide" | sed 's/.*(\(.*\))$/\1/')
[ "$pictures" -gt 0 ] || fail "the guide names no picture"

# The read-only folder, the new user's empty home, the pictures' folder.
chmod -R a-w "$root"
before="$(cd "$root" && find . -printf '%p %s %T@\n' | sort)"
home="$work/home"
shots="$work/shots"
mkdir "$home" "$shots"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$home" "$shots"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
# A sanitized build keeps its leak suppressions, copied where the other user
# can read them.
sanitizers=()
if [ -n "${ASAN_OPTIONS:-}" ]; then
    sanitizers+=(ASAN_OPTIONS="$ASAN_OPTIONS" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}")
    suppressions="$(sed -nE 's/(^|.*:)suppressions=([^:]*).*/\2/p' <<<"${LSAN_OPTIONS:-}")"
    if [ -n "$suppressions" ]; then
        cp "$suppressions" "$work/lsan.supp"
        chmod 644 "$work/lsan.supp"
        sanitizers+=(LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0")
    fi
fi
# The umask most accounts have: the program itself keeps its files private.
umask 022
status=0
env -i PATH="$PATH" HOME="$home" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 "${sanitizers[@]}" \
    "${as_user[@]}" timeout 120 "$folder/Kordon" --screenshots "$shots" >"$work/out.txt" 2>&1 ||
    status=$?
[ "$status" -eq 0 ] || { cat "$work/out.txt" >&2; fail "Kordon --screenshots ended with $status"; }
grep -q "start-up took" "$work/out.txt" || { cat "$work/out.txt" >&2; fail "start-up did not finish"; }
[ -f "$shots/main-window.png" ] || fail "no picture of the main window"

[ -f "$home/.config/kordon/Shlagbaum.ini" ] ||
    { find "$home" >&2; fail "no settings file under $home/.config/kordon/"; }
[ -d "$home/.local/state/kordon" ] || fail "no state folder under $home/.local/state/kordon"
# The settings hold the gateway token and the passwords, the state folder the
# exchange's records: the user's alone, whatever the umask would allow.
while read -r mode path; do
    [ -e "$path" ] || continue
    actual="$(stat -c %a "$path")"
    [ "$actual" = "$mode" ] || fail "$path has mode $actual, not $mode"
done <<MODES
600 $home/.config/kordon/Shlagbaum.ini
700 $home/.config/kordon
700 $home/.local/state/kordon
700 $home/.local/state/kordon/temp
MODES
while read -r file; do
    actual="$(stat -c %a "$file")"
    [ "$actual" = 600 ] || fail "$file has mode $actual, not 600"
done < <(find "$home/.local/state/kordon" -type f)
after="$(cd "$root" && find . -printf '%p %s %T@\n' | sort)"
[ "$before" = "$after" ] || fail "the program folder changed: $(diff <(echo "$before") <(echo "$after"))"
echo "read-only installation: $pictures pictures of the guide present, start-up completed, settings in ~/.config/kordon"
