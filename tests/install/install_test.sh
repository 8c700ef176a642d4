#!/usr/bin/env bash
# Installs the build into a temporary prefix whose name holds a space, and
# checks:
#   1. every file is there: the three programs, the bundled set (the same
#      bytes as the build's), the manual pages, the launcher, its icons;
#   2. the installed programs run on the installed set; started where there
#      are no game files, z20 says what is missing;
#   3. the manual pages render without a warning (in man, or else groff,
#      when installed) and man finds them under the prefix;
#   4. desktop-file-validate accepts the launcher (when installed);
#   5. the launcher's Exec line, parsed as a desktop environment does, names
#      the installed z20 and set, and run headless with a key schedule
#      (Space, then Esc) from an empty directory it plays the match and ends
#      with status 0;
#   6. a staged install (DESTDIR) names the final prefix in the launcher;
#   with the clip module built, the installed z20 writes a clip with it.
# Usage: install_test.sh CMAKE BUILD SET WORK BINDIR DATADIR MANDIR "SIZES"
set -euo pipefail
cmake=$1 build=$2 set=$3 work=$4 bindir=$5 datadir=$6 mandir=$7 sizes=$8

for dir in "$bindir" "$datadir" "$mandir"; do
  case $dir in /*) echo "skipped: an absolute install directory ($dir)"; exit 77 ;; esac
done

fail() {
  echo "FAIL: $*"
  exit 1
}

rm -rf "$work"
mkdir -p "$work/empty"
prefix="$work/pre fix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; }

# ---- 1. every file ---------------------------------------------------------
for program in z20 actool pcxtool; do
  [ -x "$prefix/$bindir/$program" ] || fail "no program $bindir/$program"
done
share="$prefix/$datadir/z20"
[ -d "$share" ] || fail "no $datadir/z20"
count=$(find "$share" -type f | wc -l)
[ "$count" -eq 25 ] || fail "$datadir/z20 holds $count files, not back.pcx and the 24 action files"
for stem in 0 1 2 3 4 5 6 7 41 42 00 01; do
  for side in a b; do
    [ -f "$share/$side$stem.act" ] || fail "no $side$stem.act in $datadir/z20"
  done
done
diff -r "$set" "$share" >/dev/null || fail "$datadir/z20 differs from the build's set $set"
for page in man6/z20.6 man1/actool.1 man1/pcxtool.1; do
  [ -f "$prefix/$mandir/$page" ] || fail "no manual page $mandir/$page"
done
desktop="$prefix/$datadir/applications/z20.desktop"
[ -f "$desktop" ] || fail "no launcher $datadir/applications/z20.desktop"
# Each icon: a PNG of SIZE x SIZE (the width and height in its IHDR chunk).
for size in ${sizes//;/ }; do
  icon="$prefix/$datadir/icons/hicolor/${size}x${size}/apps/z20.png"
  [ -f "$icon" ] || fail "no icon ${size}x${size}"
  head=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
  [ "${head:0:16}" = 89504e470d0a1a0a ] || fail "the ${size}x${size} icon is no PNG"
  printf -v expected '%08x%08x' "$size" "$size"
  [ "${head:32:16}" = "$expected" ] || fail "the ${size}x${size} icon's IHDR says ${head:32:16}"
done
echo "files: the programs, the set, 3 manual pages, the launcher, icons of $sizes"

# ---- 2. the installed programs ---------------------------------------------
"$prefix/$bindir/actool" info "$share/a0.act" >/dev/null || fail "installed actool: info a0.act failed"
"$prefix/$bindir/pcxtool" topng "$share/back.pcx" "$work/back.png" >/dev/null ||
  fail "installed pcxtool: topng back.pcx failed"
status=0
(cd "$work/empty" && "$prefix/$bindir/z20" --headless >"$work/nofiles.out" 2>"$work/nofiles.err") || status=$?
[ "$status" -eq 255 ] || fail "z20 without game files: status $status, not 255"
grep -q 'File Not Find File' "$work/nofiles.err" || fail "z20 without game files did not say so: $(cat "$work/nofiles.err")"
echo "programs: actool and pcxtool read the installed set; z20 without files ends with 255 and its message"

# ---- 3. manual pages -------------------------------------------------------
if command -v man >/dev/null; then
  for page in man6/z20.6 man1/actool.1 man1/pcxtool.1; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/$mandir/$page" >"$work/page.txt" 2>"$work/page.err" ||
      fail "man -l $page failed: $(cat "$work/page.err")"
    [ ! -s "$work/page.err" ] || fail "man warns about $page: $(cat "$work/page.err")"
    grep -q 'SEE ALSO' "$work/page.txt" || fail "$page renders without its SEE ALSO"
  done
  found=$(MANPATH="$prefix/$mandir" man -w 6 z20) || fail "man -w 6 z20 finds no page under the prefix"
  [ "$found" = "$prefix/$mandir/man6/z20.6" ] || fail "man -w 6 z20 finds $found"
  echo "manual pages: render without warnings; man finds z20(6) under the prefix"
elif command -v groff >/dev/null; then
  for page in man6/z20.6 man1/actool.1 man1/pcxtool.1; do
    groff -man -ww -b -z -Tutf8 "$prefix/$mandir/$page" 2>"$work/page.err" || fail "groff fails on $page"
    [ ! -s "$work/page.err" ] || fail "groff warns about $page: $(cat "$work/page.err")"
  done
  echo "manual pages: render without warnings in groff (man is not installed)"
else
  echo "manual pages: not rendered, neither man nor groff is installed"
fi

# ---- 4. desktop-file-validate ----------------------------------------------
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" >"$work/validate.log" 2>&1 || { cat "$work/validate.log"; fail "desktop-file-validate refuses the launcher"; }
  [ ! -s "$work/validate.log" ] || { cat "$work/validate.log"; fail "desktop-file-validate warns about the launcher"; }
  echo "launcher: desktop-file-validate accepts it"
else
  echo "launcher: not validated, desktop-file-validate is not installed"
fi

# ---- 5. the launcher's command ---------------------------------------------
# The Exec value of the [Desktop Entry] group, as a desktop environment takes
# it apart: the string's escapes undone, then quoted arguments (in which \
# escapes " ` $ \) split at spaces; %% is %, no other field code is used.
exec_value() {
  awk '/^\[/ { group = $0 } group == "[Desktop Entry]" && /^Exec=/ { sub(/^Exec=/, ""); print; exit }' "$1"
}
unescape_string() {
  local s=$1 out= c
  while [ -n "$s" ]; do
    c=${s:0:1} s=${s:1}
    if [ "$c" = '\' ]; then
      c=${s:0:1} s=${s:1}
      case $c in s) c=' ' ;; n) c=$'\n' ;; t) c=$'\t' ;; r) c=$'\r' ;; '\') ;; *) fail "Exec: bad escape \\$c" ;; esac
    fi
    out+=$c
  done
  printf '%s' "$out"
}
split_exec() {  # the arguments, one per line (none of ours holds a newline)
  local s=$1 arg= c quoted=0 have=0
  while [ -n "$s" ]; do
    c=${s:0:1} s=${s:1}
    if [ $quoted -eq 1 ]; then
      case $c in
        '"') quoted=0 ;;
        '\') c=${s:0:1} s=${s:1}
             case $c in '"' | '`' | '$' | '\') arg+=$c ;; *) fail "Exec: bad quoted escape \\$c" ;; esac ;;
        *) arg+=$c ;;
      esac
    else
      case $c in
        ' ') [ $have -eq 1 ] && printf '%s\n' "$arg"; arg= have=0; continue ;;
        '"') quoted=1 ;;
        '%') c=${s:0:1} s=${s:1}; [ "$c" = % ] || fail "Exec: field code %$c"; arg+=% ;;
        "'" | '\' | '>' | '<' | '~' | '|' | '&' | ';' | '$' | '*' | '?' | '#' | '(' | ')' | '`' | $'\t')
          fail "Exec: reserved character $c outside quotes" ;;
        *) arg+=$c ;;
      esac
    fi
    have=1
  done
  [ $quoted -eq 0 ] || fail "Exec: an unterminated quote"
  [ $have -eq 1 ] && printf '%s\n' "$arg"
  return 0
}
value=$(exec_value "$desktop")
[ -n "$value" ] || fail "the launcher has no Exec line"
mapfile -t args < <(split_exec "$(unescape_string "$value")")
want=("$prefix/$bindir/z20" --data "$prefix/$datadir/z20")
[ "${#args[@]}" -eq 3 ] && [ "${args[0]}" = "${want[0]}" ] && [ "${args[1]}" = --data ] && [ "${args[2]}" = "${want[2]}" ] ||
  fail "the launcher runs ${#args[@]} arguments$(printf ' %q' "${args[@]}"), not$(printf ' %q' "${want[@]}")"
printf '1 39\n3 b9\n10 01\n' >"$work/launch.keys"
status=0
(cd "$work/empty" && "${args[@]}" --headless --keys "$work/launch.keys" --trace "$work/launch.jsonl" \
   >"$work/launch.out" 2>"$work/launch.err") || status=$?
[ "$status" -eq 0 ] || fail "the launcher's command ended with status $status: $(cat "$work/launch.err")"
grep -q '"loop":"match"' "$work/launch.jsonl" || fail "the launcher's command never reached the match"
echo "launcher: Exec=$value plays the installed set headless, status 0"

# The clip module under the prefix, found by the installed z20 beside itself.
module=$(find "$prefix" -name 'libz20_clips.so' -print -quit)
if [ -n "$module" ]; then
  status=0
  (cd "$work/empty" && "${args[@]}" --headless --keys "$work/launch.keys" --video "$work/clip.gif" \
     --video-scale 1 --max-ticks 20 >/dev/null 2>"$work/clip.err") || status=$?
  [ "$status" -eq 3 ] && [ -s "$work/clip.gif" ] || fail "the installed z20 wrote no clip (status $status): $(cat "$work/clip.err")"
  echo "clips: the installed z20 writes one with ${module#"$prefix/"}"
fi

# ---- 6. a staged install ---------------------------------------------------
DESTDIR="$work/stage" "$cmake" --install "$build" --prefix /usr >"$work/stage.log" 2>&1 ||
  { cat "$work/stage.log"; fail "cmake --install with DESTDIR failed"; }
staged="$work/stage/usr/$datadir/applications/z20.desktop"
[ -f "$staged" ] && [ -x "$work/stage/usr/$bindir/z20" ] || fail "DESTDIR: the files are not under $work/stage/usr"
value=$(exec_value "$staged")
[ "$value" = "/usr/$bindir/z20 --data /usr/$datadir/z20" ] || fail "DESTDIR: the launcher runs $value"
echo "staged: DESTDIR=$work/stage, the launcher runs $value"
