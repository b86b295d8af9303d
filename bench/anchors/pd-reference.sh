#!/usr/bin/env bash
# The reference voice workload (band-limited saw -> resonant low-pass -> envelope-driven
# gain, summed, 48 kHz, 64 held notes) rendered by Pure Data in batch mode and by the
# engine through the patch runner, for AUDIO_SECONDS of audio at 64 and at 512 voices.
# Runs rotate between the two programs; each figure is the median of the runs' CPU
# seconds (user + system, /usr/bin/time). Prints Pure Data's time over the engine's.
#
#   bench/anchors/pd-reference.sh            # 3 runs of each, 60 s of audio each
#   REPS=5 AUDIO_SECONDS=30 BUILD=build/rel bench/anchors/pd-reference.sh
#
# Pure Data is a benchmark-only dependency: this script installs Debian's package when
# `pd` is missing. The engine's side needs reference_voice_bench and patch_runner_tests,
# built here in BUILD (a Release tree configured with benchmarks and tests) if missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build/rel}"
REPS="${REPS:-3}"
AUDIO_SECONDS="${AUDIO_SECONDS:-60}"
JOBS="${JOBS:-3}"
RATE=48000

if ! command -v pd > /dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing Debian's Pure Data (benchmark only)"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq < /dev/null
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends puredata-core < /dev/null
fi
if [ ! -x /usr/bin/time ]; then
    echo "/usr/bin/time is missing (Debian package: time)" >&2
    exit 1
fi

bench="$BUILD/bench/reference_voice_bench"
runner="$BUILD/tests/engine/patch_runner_tests"
if [ ! -x "$bench" ] || [ ! -x "$runner" ]; then
    cmake --build "$BUILD" -j "$JOBS" --target reference_voice_bench patch_runner_tests
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" --write-patches "$work"
read -r cutoff q gain < "$work/voice.txt"

# One voice: its note from the first argument, a 20-harmonic saw table read at its pitch,
# the low-pass output of vcf~ at the engine's settled cutoff and Q, a 10 ms attack and a
# 100 ms decay to the engine's sustain gain, thrown into the sum.
cat > "$work/morv-voice.pd" << EOF
#N canvas 0 0 500 400 12;
#X obj 10 10 loadbang;
#X obj 10 40 f \\\$1;
#X obj 10 70 mtof;
#X obj 10 100 tabosc4~ morv-saw;
#X obj 150 100 sig~ $cutoff;
#X obj 10 140 vcf~ $q;
#X msg 250 40 1 10 \, $gain 100 10;
#X obj 250 70 vline~;
#X obj 10 180 *~;
#X obj 10 220 throw~ morv-sum;
#X connect 0 0 1 0;
#X connect 0 0 6 0;
#X connect 1 0 2 0;
#X connect 2 0 3 0;
#X connect 3 0 5 0;
#X connect 4 0 5 1;
#X connect 5 1 8 0;
#X connect 6 0 7 0;
#X connect 7 0 8 1;
#X connect 8 0 9 0;
EOF

# The top patch: the table, the sum, DSP on at load, quit after the audio's length of logical time.
write_pd_patch() { # FILE COPIES
    local file="$1" copies="$2" harmonics="" h
    for h in $(seq 1 20); do harmonics+=" $(awk -v h="$h" 'BEGIN { printf "%.6f", 1 / h }')"; done
    {
        echo "#N canvas 0 0 600 400 12;"
        echo "#X obj 10 10 loadbang;"
        echo "#X msg 10 40 \\; morv-saw sinesum 512$harmonics \\; pd dsp 1;"
        echo "#X obj 300 10 table morv-saw 515;"
        echo "#X obj 10 80 delay $((AUDIO_SECONDS * 1000));"
        echo "#X msg 10 110 \\; pd quit;"
        echo "#X obj 300 60 catch~ morv-sum;"
        echo "#X obj 300 90 *~ 0.05;"
        echo "#X obj 300 120 dac~;"
        local c n
        for ((c = 0; c < copies; ++c)); do
            for ((n = 0; n < 64; ++n)); do
                echo "#X obj 10 $((150 + n)) morv-voice $((30 + n));"
            done
        done
        echo "#X connect 0 0 1 0;"
        echo "#X connect 0 0 3 0;"
        echo "#X connect 3 0 4 0;"
        echo "#X connect 5 0 6 0;"
        echo "#X connect 6 0 7 0;"
        echo "#X connect 6 0 7 1;"
    } > "$file"
}
write_pd_patch "$work/pd-64.pd" 1
write_pd_patch "$work/pd-512.pd" 8

# CPU seconds of one run of a command, its output dropped.
cpu_seconds() {
    /usr/bin/time -f "%U %S" -o "$work/time.txt" "$@" > /dev/null 2> "$work/run.err" || {
        echo "failed: $*" >&2
        cat "$work/run.err" >&2
        exit 1
    }
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time.txt"
}
run_pd() { # VOICES
    cpu_seconds pd -batch -nosound -nomidi -noprefs -r "$RATE" -path "$work" -open "$work/pd-$1.pd"
}
run_engine() { # VOICES
    cpu_seconds "$runner" "$work/reference-$1.xml" --seconds "$AUDIO_SECONDS" --rate "$RATE" --midi "$work/notes.txt"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times
for ((r = 0; r < REPS; ++r)); do
    for voices in 64 512; do
        # Who goes first alternates, so neither always meets the other's leftovers in the caches.
        if ((r % 2 == 0)); then order="pd engine"; else order="engine pd"; fi
        for program in $order; do
            t="$(run_"$program" "$voices")"
            times[$program-$voices]+="$t "
            echo "run $((r + 1)) $program $voices voices: $t s" >&2
        done
    done
done

echo "Reference voices, $AUDIO_SECONDS s of audio at $RATE Hz, medians of $REPS rotating runs (CPU seconds)"
printf "%-8s %12s %12s %14s\n" voices "Pure Data" engine "Pd / engine"
for voices in 64 512; do
    pd_time="$(tr ' ' '\n' <<< "${times[pd-$voices]}" | grep . | median)"
    engine_time="$(tr ' ' '\n' <<< "${times[engine-$voices]}" | grep . | median)"
    printf "%-8s %12.3f %12.3f %14.2f\n" "$voices" "$pd_time" "$engine_time" \
        "$(awk -v a="$pd_time" -v b="$engine_time" 'BEGIN { print (b > 0) ? a / b : 0 }')"
done
