#!/usr/bin/env bash
# One CTest case of document_runner_tests, in a fresh home of its own:
#   document_runner_case.sh RUNNER DOCUMENTS CASE
set -u
runner="$1"; documents="$2"; case="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME" "$XDG_DATA_HOME"

fail() { echo "FAIL: $*"; exit 1; }
# run EXPECTED-STATUS ARGS...: the output is kept in $work/out
run() {
    local expected="$1"; shift
    "$runner" "$@" >"$work/out" 2>"$work/err"
    local status=$?
    cat "$work/out"
    [ "$status" -eq "$expected" ] || { cat "$work/err"; fail "status $status, expected $expected: $*"; }
}

# recorder_document FILE RECORDING: an oscillator into a Wave Recorder that records a tenth of a second to RECORDING.
recorder_document() {
    cat >"$1" <<DOCUMENT
<?xml version="1.0" encoding="UTF-8"?>
<Document file_format="150000">
    <master_container type="Container" handle="7">
        <modules>
            <module type="Oscillator" handle="8"/>
            <module type="Wave Recorder" handle="10"><plugs><plug idx="2" default="$2"/><plug idx="4" default="0.1"/></plugs></module>
        </modules>
        <lines>
            <line type="Line" handle="20" fMod="8" fPlg="3" tMod="10"/>
        </lines>
    </master_container>
</Document>
DOCUMENT
}

case "$case" in
round_trip)
    run 0 "$documents/tone.morvalent" --seconds 0.3 --save "$work/a.morvalent"
    grep -q '^played ' "$work/out" || fail "no played line"
    grep -qx "saved $work/a.morvalent" "$work/out" || fail "no saved line"
    run 0 "$work/a.morvalent" --seconds 0.3 --save "$work/b.morvalent"
    cmp "$work/a.morvalent" "$work/b.morvalent" || fail "a second save differs"
    run 0 "$documents/tone.morvalent" --seconds 0.2 --save "$work/x.morvalent" --save "$work/y.morvalent"
    cmp "$work/x.morvalent" "$work/y.morvalent" || fail "two saves of one run differ"
    ;;
malformed)
    run 2 "$documents/broken.morvalent" --save "$work/out.morvalent"
    grep -qx "Failed to open document: $documents/broken.morvalent" "$work/out" || fail "no failure line"
    [ ! -e "$work/out.morvalent" ] || fail "a file was written"
    ;;
unwritable)
    # A folder stands where the file would go: it cannot be replaced, and what it holds stays.
    mkdir -p "$work/taken.morvalent"
    echo kept >"$work/taken.morvalent/inside"
    run 4 "$documents/tone.morvalent" --seconds 0.1 --save "$work/taken.morvalent"
    [ "$(cat "$work/taken.morvalent/inside")" = kept ] || fail "the old content changed"
    ;;
utf8_paths)
    # Names in any language, whatever the locale; the program itself started from such a folder.
    folder="$work/Klänge-Ü"
    mkdir -p "$folder" "$work/Prögram"
    cp "$runner" "$work/Prögram/document_runner_tests"
    document="$folder/Écho €.morvalent"
    recording="$folder/Écho ß.wav"
    saved="$folder/Gespeichert ß.morvalent"
    recorder_document "$document" "$recording"
    settings="$XDG_DATA_HOME/Morvalent/Morvalent16.settings.xml"
    for locale in unset C C.UTF-8; do
        rm -f "$recording" "$saved" "$settings"
        if [ "$locale" = unset ]; then
            environment=(env -u LANG -u LC_ALL -u LC_CTYPE)
        else
            environment=(env LANG="$locale" LC_ALL="$locale")
        fi
        "${environment[@]}" "$work/Prögram/document_runner_tests" "$document" --seconds 0.3 --save "$saved" \
            >"$work/out" 2>"$work/err" || { cat "$work/out" "$work/err"; fail "status $?, locale $locale"; }
        grep -qxF "saved $saved" "$work/out" || fail "no saved line, locale $locale"
        [ -s "$recording" ] || fail "no recording, locale $locale"
        grep -q 'type="Wave Recorder"' "$saved" || fail "nothing saved, locale $locale"
        grep -qF "Écho €.morvalent" "$settings" || fail "the opened name is not in RecentFiles, locale $locale"
        grep -qF "Gespeichert ß.morvalent" "$settings" || fail "the saved name is not in RecentFiles, locale $locale"
    done
    ;;
first_start_recorder)
    # No settings file yet, a recorder given a bare name, the program started from a folder of its own:
    # the take goes to the documents folder (the home), nothing to the folder it was started from.
    mkdir -p "$work/started-here"
    recorder_document "$work/take.morvalent" Wavefile
    [ ! -e "$XDG_DATA_HOME/Morvalent/Morvalent16.settings.xml" ] || fail "not a first start"
    (cd "$work/started-here" && "$runner" "$work/take.morvalent" --seconds 0.3) >"$work/out" 2>"$work/err" ||
        { cat "$work/out" "$work/err"; fail "status $?"; }
    [ -z "$(ls -A "$work/started-here")" ] || fail "written where the program started: $(ls -A "$work/started-here")"
    [ -s "$HOME/Wavefile.wav" ] || fail "no take in the documents folder: $(ls -A "$HOME")"
    ;;
arguments)
    run 1
    run 1 "$documents/tone.morvalent" --seconds -1
    run 1 "$documents/tone.morvalent" --save
    ;;
*)
    fail "unknown case $case"
    ;;
esac
echo "1 passed, 0 failed"
