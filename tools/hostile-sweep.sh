#!/usr/bin/env bash
# hostile-sweep.sh: damaged and hostile media through Flickport's terminal mode.
#
# Makes N small files of each container with mediagen, damages each of them
# nine ways, converts every damaged file with
#   flickport --console --sendto=Arbeitsplatz --format=F --output-folder=DIR FILE
# (each run in a throwaway home and output folder, under a timeout) and
# reports exit codes, crashes (ended by a signal or a sanitizer report), hangs
# (timeouts), leftovers (temporary files, or a failed run that left an
# unreadable file) and bad successes (exit 0, but the output is missing or
# holds no packet of the stream it promised, as ffprobe reads it).
#
#   tools/hostile-sweep.sh [options]
#     --small            a few dozen runs: four containers, each damaged file
#                        to one format (the formats take turns; header-only
#                        and huge-size files to two); for CI
#     --files N          files per container (default 2; 1 with --small)
#     --formats "F ..."  target formats (default "mp4 wmv wav m4a mp3")
#     --jobs J           runs at the same time (default 1)
#     --timeout S        seconds per run before it counts as a hang
#                        (default 120; 60 with --small)
#     --flickport PATH   the program (default: build/flickport/flickport)
#     --mediagen PATH    the generator (default: build/tools/mediagen)
#     --work DIR         where files and the log go (default: a new temporary
#                        folder, removed at the end unless --keep)
#     --keep             keep the work folder
#
# The nine damages: cut-head (3 % kept), cut-half, cut-tail (92 % kept),
# zero-middle (10 % zeroed), zero-tail (last 8 % zeroed), flip-bytes (64
# bytes changed), patch-header (32-bit fields of the first 256 bytes set to
# 0 or 0x7fffffff), header-only (the container's header without data) and
# huge-size (320 x 240 declared as 16000 x 16000 where the container says it;
# a sound file's 48000 Hz as 0x7fffffff).
#
# Needs bash, perl, coreutils (timeout) and ffprobe. Exit code: 0 when there
# was no crash, hang, leftover or bad success (and every run could start the
# program); 1 otherwise; 2 on bad usage.

set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
flickport="$root/build/flickport/flickport"
mediagen="$root/build/tools/mediagen"
files=""
formats="mp4 wmv wav m4a mp3"
jobs=1
timeout_s=""
small=0
keep=0
work=""

usage() {
    sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
    --small) small=1 ;;
    --files) files=${2:?}; shift ;;
    --formats) formats=${2:?}; shift ;;
    --jobs) jobs=${2:?}; shift ;;
    --timeout) timeout_s=${2:?}; shift ;;
    --flickport) flickport=${2:?}; shift ;;
    --mediagen) mediagen=${2:?}; shift ;;
    --work) work=${2:?}; shift ;;
    --keep) keep=1 ;;
    -h | --help) usage ;;
    *) echo "hostile-sweep: unknown option $1" >&2; usage ;;
    esac
    shift
done

for tool in perl ffprobe timeout; do
    command -v "$tool" >/dev/null || { echo "hostile-sweep: $tool is missing" >&2; exit 2; }
done
[ -x "$flickport" ] || { echo "hostile-sweep: no program at $flickport" >&2; exit 2; }
[ -x "$mediagen" ] || { echo "hostile-sweep: no generator at $mediagen" >&2; exit 2; }
case "$files$jobs${timeout_s}" in *[!0-9]*) usage ;; esac

if [ "$small" = 1 ]; then
    containers="avi mp4 flv wmv"
    files=${files:-1}
    timeout_s=${timeout_s:-60}
else
    containers="avi mp4 mov mpg ts flv 3gp wmv wav mp3 m4a"
    files=${files:-2}
    timeout_s=${timeout_s:-120}
fi
damages="cut-head cut-half cut-tail zero-middle zero-tail flip-bytes patch-header header-only huge-size"

if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/hostile-sweep.XXXXXX") || exit 2
else
    mkdir -p "$work" || exit 2
fi
[ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/bad" "$work/runs"
log="$work/sweep.log"
: >"$log"

# ------------------------------------------------------------ sources

# Video sources are all 320 x 240 so that the huge-size damage finds the
# declared size; lengths and codecs change from file to file.
# The huge-size sources ("w") of AVI carry Windows Media video, which takes
# its picture size from the container alone.
make_source() { # container index [w] -> path
    local c=$1 i=$2 out="$work/src/${3:-s}$2.$1" args=(--quiet --duration $((2 + i % 2)))
    case "$c${3:-}" in
    aviw) args+=(--vcodec wmv2 --acodec mp3) ;;
    avi) args+=(--vcodec $([ $((i % 2)) = 0 ] && echo mpeg4 || echo h264) --acodec mp3) ;;
    flv) args+=(--vcodec $([ $((i % 2)) = 0 ] && echo flv1 || echo h264) --acodec mp3 --sample-rate 44100) ;;
    wav | mp3 | m4a) args+=(--channels $((1 + i % 2))) ;;
    esac
    "$mediagen" "${args[@]}" --size 320x240 "$out" >/dev/null 2>"$out.err" || {
        echo "hostile-sweep: mediagen could not write $out: $(cat "$out.err")" >&2
        return 1
    }
    rm -f "$out.err"
    echo "$out"
}

# ------------------------------------------------------------ damage

# damage WAY SOURCE DEST SEED: writes a damaged copy.
damage() {
    perl -e '
        use strict; use warnings;
        my ($way, $src, $dst, $seed) = @ARGV;
        open(my $in, "<:raw", $src) or die "$src: $!";
        local $/; my $d = <$in>; close $in;
        my $n = length $d;
        srand($seed);
        my $zero = sub { my ($at, $len) = @_; substr($d, $at, $len) = "\0" x $len; };
        if ($way eq "cut-head") {            # a few percent: headers and a little data
            $d = substr($d, 0, $n * 3 / 100 > 600 ? int($n * 3 / 100) : 600);
        } elsif ($way eq "cut-half") {
            $d = substr($d, 0, int($n / 2));
        } elsif ($way eq "cut-tail") {       # the index or the last seconds are gone
            $d = substr($d, 0, int($n * 92 / 100));
        } elsif ($way eq "zero-middle") {
            $zero->(int($n * 40 / 100), int($n / 10));
        } elsif ($way eq "zero-tail") {
            my $len = int($n * 8 / 100); $zero->($n - $len, $len);
        } elsif ($way eq "flip-bytes") {     # scattered bit rot after the first KiB
            for (1 .. 64) {
                my $at = 1024 + int(rand($n - 1024 > 1 ? $n - 1024 : 1));
                next if $at >= $n;
                substr($d, $at, 1) = chr(ord(substr($d, $at, 1)) ^ (1 + int(rand(255))));
            }
        } elsif ($way eq "patch-header") {   # sizes, counts and rates turned extreme
            for my $at (4, 16, 24, 32, 40, 48, 56, 64, 80, 96, 128, 160, 200, 256) {
                last if $at + 4 > $n;
                substr($d, $at, 4) = (($at / 4) % 2) ? "\xff\xff\xff\x7f" : "\0\0\0\0";
            }
        } elsif ($way eq "header-only") {    # the file as it is before any data
            my $keep = 2048;
            if ($d =~ /^RIFF....AVI /s && (my $movi = index($d, "movi")) > 0) {
                $keep = $movi + 4;
            } elsif ($d =~ /^RIFF....WAVE/s && (my $data = index($d, "data")) > 0) {
                $keep = $data + 8;
            } elsif (substr($d, 0, 4) eq "\x30\x26\xb2\x75") {      # ASF header object
                $keep = unpack("Q<", substr($d, 16, 8)) + 50;
            } elsif (substr($d, 4, 4) eq "ftyp" && (my $m = index($d, "mdat")) > 0) {
                my $moov = index($d, "moov");
                if ($moov > $m) {   # index at the end: keep ftyp and the index, no data
                    $d = substr($d, 0, $m - 4) . substr($d, $moov - 4);
                    $keep = length $d;
                } else {
                    $keep = $m + 4;
                }
            }
            $d = substr($d, 0, $keep < $n ? $keep : $n);
        } elsif ($way eq "huge-size") {      # 320 x 240 declared as 16000 x 16000
            my $count = 0;
            $count += ($d =~ s/\x40\x01\x00\x00\xf0\x00\x00\x00/\x80\x3e\x00\x00\x80\x3e\x00\x00/g);
            $count += ($d =~ s/\x01\x40\x00\x00\x00\xf0\x00\x00/\x3e\x80\x00\x00\x3e\x80\x00\x00/g);
            $count += ($d =~ s/\x01\x40\x00\xf0/\x3e\x80\x3e\x80/g);
            $count += ($d =~ s/\x40\x01\xf0\x00/\x80\x3e\x80\x3e/g);
            # FLV metadata: width and height as big-endian doubles.
            $count += ($d =~ s/(width\x00)\x40\x74\x00{6}/$1\x40\xcf\x40\x00\x00\x00\x00\x00/g);
            $count += ($d =~ s/(height\x00)\x40\x6e\x00{6}/$1\x40\xcf\x40\x00\x00\x00\x00\x00/g);
            # Sound only: a rate of 48000 declared as two thousand million.
            $count += ($d =~ s/\x80\xbb\x00\x00/\xff\xff\xff\x7f/g) if !$count;
        } else {
            die "unknown damage $way\n";
        }
        open(my $out, ">:raw", $dst) or die "$dst: $!";
        print $out $d; close $out;
    ' "$@"
}

# ------------------------------------------------------------ one run

# streams_with_packets FILE: "video audio" as far as ffprobe finds packets.
streams_with_packets() {
    timeout 60 ffprobe -v error -count_packets \
        -show_entries stream=codec_type,nb_read_packets -of csv=p=0 "$1" 2>/dev/null |
        awk -F, '$2 > 0 { print $1 }' | sort -u | tr '\n' ' '
}

# run_one ID FILE FORMAT: converts and writes one result line to runs/ID.
run_one() {
    local id=$1 file=$2 fmt=$3 dir="$work/runs/$1"
    local home="$dir/home" out="$dir/out"
    mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/tmp" "$home/etc" "$out"
    local started=$SECONDS
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" TMPDIR="$home/tmp" \
        XDG_VIDEOS_DIR= XDG_MUSIC_DIR= ZEVLO_HKLM_FILE="$home/etc/HKLM.reg" \
        ZEVLO_NO_POWEROFF=1 QT_QPA_PLATFORM=offscreen \
        timeout -k 10 "$timeout_s" "$flickport" --console --sendto=Arbeitsplatz \
        --format="$fmt" --output-folder="$out" "$file" >"$dir/stdout" 2>"$dir/stderr"
    local rc=$? verdict=ok detail=""
    local seconds=$((SECONDS - started))
    if [ $rc = 124 ] || [ $rc = 137 ]; then
        verdict=hang
        detail="no end after ${timeout_s} s"
    elif [ $rc = 126 ] || [ $rc = 127 ]; then
        verdict=not-started
        detail="the program could not be started"
    elif [ $rc -gt 128 ]; then
        verdict=crash
        detail="signal $((rc - 128))"
    elif grep -qE 'ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:' "$dir/stderr"; then
        verdict=crash
        detail="sanitizer report"
    fi
    if [ $verdict = ok ]; then
        # Temporary files anywhere, and files the run did not name as saved.
        local saved leftover=""
        saved=$(sed -n 's/^Gespeichert: //p' "$dir/stdout")
        while IFS= read -r -d '' f; do
            leftover+="${f#"$dir/"} "
        done < <(find "$home/tmp" -type f -print0; find "$out" -mindepth 1 \( -name '.*' -o -name '*.part' -o -name '*.tmp' -o -name '*~' \) -print0)
        if [ $rc = 0 ]; then
            while IFS= read -r -d '' f; do
                grep -qxF "$f" <<<"$saved" || leftover+="${f#"$dir/"}(not reported) "
            done < <(find "$out" -type f ! -name '.*' -print0)
        else
            # A failed run leaves nothing, or a complete file under its final name.
            while IFS= read -r -d '' f; do
                [ -n "$(streams_with_packets "$f")" ] || leftover+="${f#"$dir/"}(unreadable) "
            done < <(find "$out" -type f -print0)
        fi
        if [ -n "$leftover" ]; then
            verdict=leftover
            detail=$leftover
        elif [ $rc = 0 ]; then
            local want got
            case "$fmt" in
            wav | mp3 | m4a) want=audio ;;
            *) # a movie promises pictures when the source has any
                case " $(streams_with_packets "$file")" in
                *" video "*) want=video ;;
                *) want=audio ;;
                esac
                ;;
            esac
            if [ -z "$saved" ]; then
                verdict=bad-success
                detail="exit 0 without \"Gespeichert:\""
            fi
            while [ $verdict = ok ] && IFS= read -r f; do
                [ -n "$f" ] || continue
                got=$([ -f "$f" ] && streams_with_packets "$f")
                if [ ! -f "$f" ]; then
                    verdict=bad-success
                    detail="no file $f"
                elif [ -z "$got" ]; then
                    verdict=bad-success
                    detail="no stream in $(basename "$f") ($(stat -c %s "$f") bytes)"
                elif [[ " $got" != *" $want "* ]]; then
                    verdict=bad-success
                    detail="no $want in $(basename "$f") (has: ${got% })"
                fi
            done <<<"$saved"
        fi
    fi
    printf '%s\t%s\t%s\t%s\t%ss\t%s\n' "$verdict" "$rc" "$fmt" "$(basename "$file")" \
        "$seconds" "$detail" >"$dir.result"
    [ $verdict = ok ] && rm -rf "$dir"
    return 0
}

# ------------------------------------------------------------ the sweep

echo "hostile-sweep: making ${files} file(s) of each of: $containers" >&2
runs=()
for c in $containers; do
    for ((i = 0; i < files; i++)); do
        src=$(make_source "$c" "$i") || exit 2
        for way in $damages; do
            bad="$work/bad/${way}-s$i.$c"
            from=$src
            if [ "$way" = huge-size ] && [ "$c" = avi ]; then
                from=$(make_source "$c" "$i" w) || exit 2
            fi
            damage "$way" "$from" "$bad" $((i * 31 + ${#way})) || exit 2
            if [ "$small" = 1 ]; then
                # The formats take turns; the two damages that reached the
                # writers with nothing to write go to two formats each.
                set -- $formats $formats
                shift $((${#runs[@]} % ($# / 2)))
                runs+=("$bad|$1")
                case "$way" in header-only | huge-size) [ $# -gt 1 ] && runs+=("$bad|$2") ;; esac
            else
                for f in $formats; do runs+=("$bad|$f"); done
            fi
        done
    done
done

echo "hostile-sweep: ${#runs[@]} runs, ${jobs} at a time, ${timeout_s} s each at most" >&2
n=0
for r in "${runs[@]}"; do
    n=$((n + 1))
    id=$(printf 'r%04d' $n)
    file=${r%|*}
    fmt=${r##*|}
    run_one "$id" "$file" "$fmt" &
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
done
wait

# ------------------------------------------------------------ report

cat "$work"/runs/*.result | sort -k4,4 -k3,3 >"$log"
count() { awk -F'\t' -v v="$1" '$1 == v' "$log" | wc -l; }
crashes=$(count crash)
hangs=$(count hang)
leftovers=$(count leftover)
bad=$(count bad-success)
unstarted=$(count not-started)
echo
echo "Exit codes:"
awk -F'\t' '{ n[$2]++ } END { for (c in n) printf "  %-4s %d\n", c, n[c] }' "$log" | sort -n
echo "By damage (runs, exit 0, exit 1):"
awk -F'\t' '{ w = $4; sub(/-s[0-9]+\..*$/, "", w); r[w]++; if ($2 == 0) z[w]++; if ($2 == 1) o[w]++ }
    END { for (w in r) printf "  %-13s %3d %3d %3d\n", w, r[w], z[w], o[w] }' "$log" | sort
echo
awk -F'\t' '$1 != "ok" { printf "  %-11s exit %-3s %-4s %-24s %s\n", $1, $2, $3, $4, $6 }' "$log"
echo
echo "hostile-sweep: $(wc -l <"$log") runs: $crashes crashes, $hangs hangs, $leftovers leftovers, $bad bad successes"
[ "$unstarted" = 0 ] || echo "hostile-sweep: $unstarted runs could not start the program" >&2
[ "$keep" = 1 ] && echo "hostile-sweep: files and the log (one line a run) are in $work"
[ $((crashes + hangs + leftovers + bad + unstarted)) = 0 ]
