#!/usr/bin/env bash
# The Windows x64 build: cross-built with mingw-w64 and run under Wine, in a prefix of the build
# tree. Runs the module's table check, the test program and the Windows host processes, then
# has wp4conv.exe convert the example and the corpus in every format, through Windows paths,
# and compares each output with the Linux build's: byte for byte, DOCX and ODT by their
# entries' names, order, methods and uncompressed bytes (the Linux build deflates them with
# ISA-L, the Windows build with zlib); PDF byte for byte, as both builds compress it with
# zlib 1.2.13 and draw it in the font built in.
# Needs: release-build
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
build=build/mingw
jobs=$(nproc)

cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"

export WINEPREFIX="$PWD/$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8  # file names beyond ASCII reach Wine as UTF-8
# One server for every program of the step, and Wine's background processes started apart
# from any output that is read.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine wineboot </dev/null >/dev/null 2>&1

ctest --preset mingw -j "$jobs"
tests=$(wine "$build/bin/wp4filter_tests.exe" --gtest_list_tests </dev/null | grep -c '^  ')

# wp4conv: the Linux build's outputs against the Windows build's.
linux_build=${WP4_LINUX_BUILD:-build/release}
[ -f "$linux_build/CMakeCache.txt" ] || cmake --preset release >/dev/null
cmake --build "$linux_build" --target wp4conv -j "$jobs" >/dev/null
linux_conv="$linux_build/bin/wp4conv"
windows_conv="$build/bin/wp4conv.exe"
shopt -s nullglob
inputs=(examples/*.wp tests/fixtures/corpus/*.wp)
shopt -u nullglob
[ ${#inputs[@]} -gt 0 ] || { echo "windows: no documents to convert" >&2; exit 1; }
windows_inputs=()
for input in "${inputs[@]}"; do windows_inputs+=("$(winepath -w "$input")"); done
out="$build/compare"
rm -rf "$out"
mkdir -p "$out/linux" "$out/windows"
failures=0
compared=0
fail() {
  echo "windows: $*" >&2
  failures=$((failures + 1))
}
# Runs both builds with the same options; their exit statuses must agree.
both() {
  local name=$1 linux_status=0 windows_status=0
  shift
  "$linux_conv" -q "$@" "${inputs[@]}" >"$out/linux/$name" 2>/dev/null || linux_status=$?
  wine "$windows_conv" -q "$@" "${windows_inputs[@]}" >"$out/windows/$name" 2>/dev/null \
    </dev/null || windows_status=$?
  [ "$linux_status" = "$windows_status" ] ||
    fail "$name: exit status $linux_status on Linux, $windows_status on Windows"
}
for format in text html rtf markdown docx odt layout pdf trace; do
  mkdir -p "$out/linux/$format" "$out/windows/$format"
  "$linux_conv" -q -t "$format" -d "$out/linux/$format" "${inputs[@]}" ||
    fail "$format: the Linux build failed"
  wine "$windows_conv" -q -t "$format" -d "$(winepath -w "$out/windows/$format")" \
    "${windows_inputs[@]}" </dev/null || fail "$format: the Windows build failed"
done
# Standard output in binary mode, another buffer size, and every character code in each
# character set that wp4conv.exe knows (by one of its names), as an extended character.
all_inputs=("${inputs[@]}")
inputs=("${inputs[0]}") windows_inputs=("${windows_inputs[0]}")
both stdout.txt -o -
both stdout-buffer1.html -t html --buffer-kb 1 -o -
both stdout.odt -t odt -o -
both stdout.pdf -t pdf -o -
every="$out/every-character.wp"
: >"$every"
for code in $(seq 1 255); do
  printf "\\xE1\\x$(printf %02x "$code")\\xE1" >>"$every"
  [ $((code % 16)) -ne 15 ] || printf '\n' >>"$every"
done
inputs=("$every") windows_inputs=("$(winepath -w "$every")")
for charset in CP437 CP737 CP775 CP850 CP852 CP855 CP857 CP860 CP861 CP862 CP863 CP864 \
  CP865 CP866 CP869 CP874 CP1250 CP1251 CP1252 CP1253 CP1254 CP1256 CP1257 ISO-8859-1 \
  ISO-8859-2 ISO-8859-3 ISO-8859-4 ISO-8859-5 ISO-8859-6 ISO-8859-9 ISO-8859-13 ISO-8859-15 \
  KOI8-R ibm850 latin1; do
  both "charset-$charset.txt" --charset "$charset" -o -
done
both unknown-charset.txt --charset NO-SUCH-SET -o -
# Two outputs are the same: a package by its entries, anything else byte for byte.
same() {
  case $1 in
  *.docx | *.odt)
    /usr/bin/python3 - "$1" "$2" <<'EOF'
import sys, zipfile
def entries(path):
    with zipfile.ZipFile(path) as z:
        return [(i.filename, i.compress_type, z.read(i)) for i in z.infolist()]
sys.exit(0 if entries(sys.argv[1]) == entries(sys.argv[2]) else 1)
EOF
    ;;
  *) cmp -s "$1" "$2" ;;
  esac
}
for file in $(cd "$out/linux" && find . -type f | sort); do
  compared=$((compared + 1))
  same "$out/linux/$file" "$out/windows/$file" || fail "${file#./} differs"
done
[ "$(cd "$out/linux" && find . -type f | wc -l)" = "$(cd "$out/windows" && find . -type f | wc -l)" ] ||
  fail "the builds wrote different sets of files"

# Atomic output: an existing file is replaced whole and nothing else is left beside it.
mkdir -p "$out/atomic"
echo "old contents" >"$out/atomic/result.txt"
wine "$windows_conv" -q -o "$(winepath -w "$out/atomic/result.txt")" \
  "$(winepath -w "${all_inputs[0]}")" \
  </dev/null || fail "atomic: the conversion failed"
cmp -s "$out/atomic/result.txt" "$out/windows/stdout.txt" ||
  fail "atomic: the replaced file is not the conversion"
[ "$(ls -A "$out/atomic")" = "result.txt" ] || fail "atomic: left behind: $(ls -A "$out/atomic")"

# Names beyond ASCII: a document and an output directory with accented names, in HTML (whose
# title is the document's name).
mkdir -p "$out/names"
cp "${all_inputs[0]}" "$out/names/café.wp"
wine "$windows_conv" -q -t html -d "$(winepath -w "$out/names/sortie été")" \
  "$(winepath -w "$out/names/café.wp")" </dev/null || fail "names: the conversion failed"
"$linux_conv" -q -t html -o "$out/names/linux.html" "$out/names/café.wp"
cmp -s "$out/names/linux.html" "$out/names/sortie été/café.html" ||
  fail "names: the output differs or is missing"

# Archives: -r mirrors a tree, the manifest's SHA-256 (from CNG) is sha256sum's, and a file of
# another kind is skipped.
mkdir -p "$out/archive/tree/sub"
cp "${all_inputs[0]}" "$out/archive/tree/LETTER.WP"
cp "${all_inputs[0]}" "$out/archive/tree/sub/memo.wp"
printf '%%PDF-1.4\n' >"$out/archive/tree/sub/scan.pdf"
wine "$windows_conv" -q -r -d "$(winepath -w "$out/archive/converted")" \
  --manifest "$(winepath -w "$out/archive/manifest.jsonl")" "$(winepath -w "$out/archive/tree")" \
  </dev/null || fail "archive: the conversion failed"
[ "$(cd "$out/archive/converted" && find . -type f | sort | tr '\n' ' ')" = \
  "./LETTER.WP.txt ./sub/memo.wp.txt " ] || fail "archive: the tree is not mirrored"
sum=$(sha256sum "$out/archive/tree/LETTER.WP" | cut -c1-64)
[ "$(grep -c "\"sha256\":\"$sum\"" "$out/archive/manifest.jsonl")" = 2 ] ||
  fail "archive: the manifest's SHA-256 is not sha256sum's"
grep -q '"verdict":"pdf","puid":[^,]*,"mime":[^,]*,"output":null,"pages":null,"status":"skipped"' \
  "$out/archive/manifest.jsonl" ||
  fail "archive: the PDF is not recorded as skipped"

# Archive files: Debian has no libarchive (nor The Sleuth Kit) for Windows, so this build
# recognises a ZIP and refuses it, saying why.
(cd "$out/archive/tree" && bsdtar --format zip -cf ../collection.zip LETTER.WP)
status=0
said=$(wine "$windows_conv" -q -r -d "$(winepath -w "$out/archive/unpacked")" \
  "$(winepath -w "$out/archive/collection.zip")" </dev/null 2>&1 >/dev/null) || status=$?
[ "$status" = 2 ] || fail "zip: exit status $status, not 2"
grep -q "an archive that cannot be read: this wp4conv was built without libarchive" <<<"$said" ||
  fail "zip: the refusal does not say why: $said"

# An output name of 255 characters, whose temporary name must fit too.
long=$(printf 'n%.0s' $(seq 1 251)).txt
wine "$windows_conv" -q -o "$(winepath -w "$out/names")\\$long" "$(winepath -w "${all_inputs[0]}")" \
  </dev/null || fail "names: a 255-character output name failed"
cmp -s "$out/names/$long" "$out/windows/stdout.txt" || fail "names: the long name's output differs"

# Ctrl-C (Wine hands SIGINT to the console control handler) in the middle of a large output:
# status 130, the old file kept, no temporary file left.
mkdir -p "$out/interrupt"
for _ in $(seq 1 20000); do cat "${all_inputs[0]}"; done >"$out/interrupt/long.wp"
echo "old contents" >"$out/interrupt/target.docx"
wine "$windows_conv" -q -t docx -o "$(winepath -w "$out/interrupt/target.docx")" \
  "$(winepath -w "$out/interrupt/long.wp")" </dev/null 2>/dev/null &
converter=$!
for _ in $(seq 1 600); do
  ls -A "$out/interrupt" | grep -q '^\.' && break
  sleep 0.05
done
kill -INT "$converter"
status=0
wait "$converter" || status=$?
[ "$status" = 130 ] || fail "interrupt: exit status $status, not 130"
[ "$(ls -A "$out/interrupt" | tr '\n' ' ')" = "long.wp target.docx " ] ||
  fail "interrupt: left behind: $(ls -A "$out/interrupt")"
[ "$(cat "$out/interrupt/target.docx")" = "old contents" ] || fail "interrupt: the old file is lost"

[ "$failures" -eq 0 ] || exit 1
echo "windows: wp4filter.dll exports and imports checked, $tests tests passed under Wine," \
  "host processes passed; wp4conv.exe wrote $compared outputs equal to Linux's," \
  "mirrored a tree with its manifest, refused a ZIP saying why, took a 255-character name and" \
  "stopped cleanly on Ctrl-C" \
  "($((SECONDS - start)) s)"
