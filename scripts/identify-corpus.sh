#!/usr/bin/env bash
# Builds the labelled corpus that identification is measured on, runs `wp4conv --identify
# --json` over it and prints the confusion table: for each group of files, how many were taken
# for WordPerfect 4.x and how many refused, and as what. The files come from Debian's packages
# (scripts/packages/corpus.txt; fpc-source is fetched with `apt-get download` into the corpus's
# own folder, not installed) and the project's own documents; nothing of it is committed
# (tests/fixtures/identify/README.md names the few small files that are).
#   scripts/identify-corpus.sh [DIR]     (default build/identify-corpus; the release build first)
set -eu  # no pipefail: head and cut end pipes early on purpose
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${1:-build/identify-corpus}
bin=$root/build/release/bin
py=/usr/bin/python3
[ -x "$bin/wp4conv" ] && [ -x "$bin/wp4gen" ] || {
  echo "build the release preset first (cmake --preset release && cmake --build --preset release)" >&2
  exit 1
}
rm -rf "$dir/wp4" "$dir/other"
mkdir -p "$dir/src"
dir=$(cd "$dir" && pwd)
wp4=$dir/wp4 other=$dir/other
mkdir -p "$wp4"/{cc0-sample,example,wp2latex-4.x,generated} \
  "$other"/{wordperfect-other,dos-text-fpc,dos-text-man,dos-text-vim,mac-text-fpc,text-8bit-vim,utf8-text,office,system-files,stand-ins}

# ---- WordPerfect 4.x: the CC0 sample, the example, wp2latex's 4.x documents (two protected),
# and generated documents of every code (tables of tabs, IBM PC characters, every size).
cp tests/fixtures/corpus/cc0-sample-42.wp "$wp4/cc0-sample/"
cp examples/example.wp "$wp4/example/"
for f in torture4.wp crypt1.wp crypt4.wp; do cp "/usr/share/doc/wp2latex/examples/$f" "$wp4/wp2latex-4.x/"; done
for size in 600 2K 4K 5K 16K 64K 256K; do
  for seed in 1 2 3 4 5; do
    "$bin/wp4gen" --size "$size" --seed "$seed" -o "$wp4/generated/full-$size-$seed.wp"
    "$bin/wp4gen" --size "$size" --seed "$seed" --plain -o "$wp4/generated/plain-$size-$seed.wp"
  done
done

# ---- Other WordPerfect versions: wp2latex's examples that are not 4.x.
for f in /usr/share/doc/wp2latex/examples/*.wp; do
  case ${f##*/} in torture4.wp | crypt1.wp | crypt4.wp) continue ;; esac
  cp "$f" "$other/wordperfect-other/"
done

# ---- DOS text, real: Free Pascal's sources in code page 437 (Free Vision's and OS/2's units
# draw boxes and write accented comments), and a numlib example.
fpc=$dir/src/fpc
if [ ! -d "$fpc" ]; then
  (cd "$dir/src" && apt-get download fpc-source-3.2.2 >/dev/null 2>&1)
  dpkg-deb -x "$dir"/src/fpc-source-3.2.2_*.deb "$fpc"
fi
zcat /usr/share/doc/fp-units-math/3.2.2/examples/numlib/intge1te.pas.gz >"$other/dos-text-fpc/intge1te.pas"
# Files that are not UTF-8 and hold bytes of code page 437's letters or box drawing, by name.
"$py" - "$fpc/usr/share/fpcsrc/3.2.2" "$other/dos-text-fpc" "$other/mac-text-fpc" <<'EOF'
import os, shutil, sys
src, dos, mac = sys.argv[1:4]
picked = {"dos": [], "mac": []}
for d, _, files in sorted(os.walk(src)):
    for f in sorted(files):
        p = os.path.join(d, f)
        b = open(p, "rb").read()
        if b"\0" in b or len(b) > 400000:
            continue
        try:
            b.decode("utf-8")
            continue
        except UnicodeDecodeError:
            pass
        high = sum(1 for c in b if c >= 0x80)
        if high < 8:
            continue
        group = "mac" if "/univint/" in p else "dos"
        picked[group].append(p)
for group, target, most in (("dos", dos, 60), ("mac", mac, 20)):
    for p in picked[group][:most]:
        shutil.copy(p, os.path.join(target, os.path.relpath(p, src).replace("/", "_")))
EOF

# ---- DOS text, made: translated manual pages (man-db, dpkg, apt, shadow, ...) and Vim's
# tutor, in code page 437 with DOS line ends, some framed in box drawing as .NFO and .DIZ files
# are, some in code page 850.
n=0
for page in /usr/share/man/{de,fr,es,it,pt,pl,nl,sv,da,fi}/man1/*.1.gz; do
  [ -e "$page" ] || continue
  n=$((n + 1))
  [ $((n % 6)) -eq 0 ] || continue
  lang=${page#/usr/share/man/}
  lang=${lang%%/*}
  name=${page##*/}
  name=${name%.1.gz}
  text=$(MANWIDTH=72 man -l "$page" 2>/dev/null | col -b | head -c 12000) || continue
  [ -n "$text" ] || continue
  out=$other/dos-text-man/$lang-$name
  case $((n % 4)) in
    0) printf '%s\n' "$text" | sed 's/$/\r/' | iconv -c -f UTF-8 -t CP437//TRANSLIT >"$out.txt" ;;
    1) printf '%s\n' "$text" | sed 's/$/\r/' | iconv -c -f UTF-8 -t CP850//TRANSLIT >"$out.doc" ;;
    2) { printf '╔%s╗\n' "$(printf '═%.0s' $(seq 74))"
         printf '%s\n' "$text" | head -60 | cut -c1-72 | sed 's/.*/║ &/'
         printf '╚%s╝\n' "$(printf '═%.0s' $(seq 74))"; } |
         sed 's/$/\r/' | iconv -c -f UTF-8 -t CP437//TRANSLIT >"$out.nfo" ;;
    3) { printf '░▒▓█ %s █▓▒░\n' "$name"; printf '%s\n' "$text" | head -10 | cut -c1-44; } |
         sed 's/$/\r/' | iconv -c -f UTF-8 -t CP437//TRANSLIT >"$out.diz" ;;
  esac
done
for t in /usr/share/vim/vim*/tutor/tutor.*.utf-8; do
  lang=${t##*/tutor.}
  lang=${lang%.utf-8}
  sed 's/$/\r/' "$t" | iconv -f UTF-8 -t CP437 >"$other/dos-text-vim/tutor-$lang-437.txt" 2>/dev/null ||
    rm -f "$other/dos-text-vim/tutor-$lang-437.txt"
  sed 's/$/\r/' "$t" | iconv -f UTF-8 -t CP850 >"$other/dos-text-vim/tutor-$lang-850.txt" 2>/dev/null ||
    rm -f "$other/dos-text-vim/tutor-$lang-850.txt"
done

# ---- Text in other 8-bit character sets: Vim's tutors as Vim ships them (ISO 8859, Windows
# code pages, KOI8, EUC, Shift JIS, Big5).
for t in /usr/share/vim/vim*/tutor/tutor.*; do
  case $t in *.utf-8 | *.vim | *tutor.tutor*) continue ;; esac
  "$py" -c 'import sys; b=open(sys.argv[1],"rb").read(); b.decode("utf-8")' "$t" 2>/dev/null && continue
  cp "$t" "$other/text-8bit-vim/"
done

# ---- UTF-8 text: the project's own README (its first bytes beyond ASCII lie past 4 KB),
# Vim's UTF-8 tutors and manual pages.
cp README.md "$other/utf8-text/README.md"
for t in /usr/share/vim/vim*/tutor/tutor.*.utf-8; do cp "$t" "$other/utf8-text/"; done
for page in /usr/share/man/{de,fr,ru}/man1/a*.1.gz; do
  [ -e "$page" ] || continue
  MANWIDTH=72 man -l "$page" 2>/dev/null | col -b >"$other/utf8-text/$(basename "$(dirname "$(dirname "$page")")")-$(basename "$page" .1.gz).txt" || true
done

# ---- Documents of today's office programs, from LibreOffice: the example as Word 97, RTF,
# ODT, flat ODT, PDF, EPUB, HTML, and as DOS text LibreOffice writes in code page 437.
lo=$dir/src/lo
rm -rf "$lo" && mkdir -p "$lo"
"$bin/wp4conv" -q -t docx -o "$lo/example.docx" examples/example.wp
cp "$lo/example.docx" "$other/office/"
for f in doc rtf odt fodt pdf epub html "txt:Text (encoded):IBM_437"; do
  soffice --headless --convert-to "$f" --outdir "$lo" "$lo/example.docx" >/dev/null 2>&1 || true
done
for f in "$lo"/example.*; do
  case $f in *.docx) ;; *) cp "$f" "$other/office/" ;; esac
done

# ---- What else lies beside documents: fonts, message catalogues, terminal descriptions, time
# zones, colour profiles, programs, pictures, compressed files (the first few of each, by name).
pick() { # pattern count
  find /usr/share /usr/lib /usr/bin -xdev -type f -name "$1" -size +1k -size -2M 2>/dev/null | sort | head -n "$2"
}
{
  pick '*.ttf' 6
  pick '*.otf' 3
  pick '*.pfb' 3
  pick '*.mo' 6
  pick '*.icc' 4
  pick '*.png' 4
  pick '*.jpg' 2
  pick '*.gif' 2
  pick '*.gz' 4
  pick '*.so.*' 4
  find /usr/share/terminfo -type f | sort | head -n 4
  find /usr/share/zoneinfo/Europe -type f | sort | head -n 3
  ls /usr/bin/{ls,cat,env} 2>/dev/null
} | while read -r f; do
  cp "$f" "$other/system-files/$(echo "$f" | tr / _)"
done

# ---- Stand-ins for the Macintosh and DOS word processors' files no package ships: their
# signatures where they have one, and the shape of a binary document (big-endian header, zero
# bytes, text runs) where they do not. Synthetic: their structure only, not real files.
"$py" - "$other/stand-ins" <<'EOF'
import os, struct, sys, random
out = sys.argv[1]
text = b"Dear Sir, I am writing about the meeting of the committee on Tuesday. " * 6
def write(name, data):
    open(os.path.join(out, name), "wb").write(data)
write("clarisworks.cwk", b"\x06\x07\xe1\x00BOBO\x06\x07\xe1\x00" + bytes(300) + text)
write("pocketword.psw", b"{\\pwi6\\ansicpg1252{\\fonttbl{\\f0 Tahoma;}}" + bytes(40) + text)
fields = b"".join(struct.pack(">HH", i % 7, 0) for i in range(200))
write("writenow.wn", b"\x00\x02\x00\x2a" + fields + b"\x08WriteNow" + bytes(120) + text[:640] + bytes(300))
rnd = random.Random(7)
for i in range(6):
    header = b"".join(struct.pack(">HHL", rnd.randrange(0, 300), rnd.randrange(0, 20), rnd.randrange(0, 70000)) for _ in range(60))
    body = b""
    for para in text.split(b". ")[:12]:
        body += struct.pack(">H", len(para)) + para + bytes(rnd.randrange(2, 12))
    write("mac-binary-%d.doc" % i, header + bytes(256) + body + bytes(400))
EOF

# ---- The survey and the table.
"$bin/wp4conv" --identify --json "$wp4" "$other" >"$dir/identify.jsonl" || true
"$py" - "$dir" <<'EOF'
import collections, json, sys
d = sys.argv[1]
groups = collections.OrderedDict()
for line in open(d + "/identify.jsonl"):
    r = json.loads(line)
    rel = r["file"][len(d) + 1:]
    label, group = rel.split("/")[:2]
    g = groups.setdefault((label, group), {"n": 0, "wp4": 0, "kinds": collections.Counter(), "wrong": []})
    g["n"] += 1
    taken = r.get("wordPerfect4", False)
    # Plain ASCII text is a valid WordPerfect 4.x document: read by design, not a confusion.
    if taken and label == "other" and r.get("what", "").startswith("plain text"):
        g["kinds"]["plain ASCII"] += 1
        g["n"] -= 1
        continue
    g["wp4"] += taken
    g["kinds"][r.get("kind", "error")] += 1
    if taken != (label == "wp4"):
        g["wrong"].append(rel)
print("| truth | group | files | taken for WP 4.x | refused | found as |")
print("|---|---|---|---|---|---|")
totals = collections.Counter()
for (label, group), g in groups.items():
    kinds = ", ".join("%s %d" % kv for kv in g["kinds"].most_common())
    print("| %s | %s | %d | %d | %d | %s |" % (label, group, g["n"], g["wp4"], g["n"] - g["wp4"], kinds))
    totals[label, "n"] += g["n"]
    totals[label, "wp4"] += g["wp4"]
for label in ("wp4", "other"):
    n, w = totals[label, "n"], totals[label, "wp4"]
    print("| %s | all | %d | %d | %d | |" % (label, n, w, n - w))
for g in groups.values():
    for rel in g["wrong"]:
        print("wrong:", rel)
EOF
