#!/usr/bin/env bash
# tools/new-level/new-level on a level folder outside the source tree: the stream list it writes,
# the stream it packs, the level loaded headless from that stream (and example01 from the one the
# build packed), its refusals; the build's level scan that refuses a level without a stream list;
# and the build's rules on a scratch copy of the media sources, which take a new level folder.
#   new_level_test.sh <source folder> <program> <archiver> <packer>
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
check() { # check <what> <command...>
    local what=$1
    shift
    if ! "$@"; then
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}

# load_level <level> <output file>: the copied program loads the level headless once; its exit code.
load_level() {
    local status=0
    env XDG_DATA_HOME="$scratch/user" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QUILL_UNATTENDED=1 \
        timeout 120 "$build/app/tembrall2" -nopcf -automatic "levels\\$1" -quit >"$2" 2>&1 || status=$?
    return "$status"
}

# A build folder of its own: the program finds its media beside its executable.
build=$scratch/build
mkdir -p "$build/app" "$build/tools/archiver" "$build/tools/packer"
ln "$2" "$build/app/tembrall2" 2>/dev/null || cp "$2" "$build/app/tembrall2"
cp -r "$(dirname "$2")/media" "$build/app/media"
ln -s "$(realpath "$3")" "$build/tools/archiver/archiver"
ln -s "$(realpath "$4")" "$build/tools/packer/packer"

media=$scratch/media
mkdir -p "$media/levels"
cp -r "$source/media/levels/example01" "$media/levels/Mine01"
rm -rf "$media/levels/Mine01/_build"

# The loader writes level names in lower case: the group and the stream are named so.
"$source/tools/new-level/new-level" "$media/levels/Mine01" "$build" >"$scratch/made" 2>&1 ||
    { cat "$scratch/made"; exit 1; }
list=$media/streams/Mine01.list
check "the list names the level's group" grep -qxF 'group levels\mine01' "$list"
check "the list holds the level's archive" grep -qxF 'item levels\mine01\_build\_output.ar' "$list"
check "the list holds the actors' scripts" grep -qxF 'item scripts\test\Watcher.def' "$list"
check "the list ends with the end marker" test "$(tail -n 1 "$list")" = "exists end_of_stream"
check "the list has each file once" test -z "$(grep -v '^#' "$list" | sort | uniq -d)"
check "the stream is packed" test -s "$build/app/media/levels/mine01.PAK"

# The level loads from its stream: its loose archive is gone (its misc.ini is read loose before the
# stream opens, as every level's is).
rm -rf "$build/app/media/levels/Mine01/_build"
status=0
load_level Mine01 "$scratch/run" || status=$?
check "the level's run ends with 0 (it ended with $status)" test "$status" -eq 0
check "the level was loaded" grep -q 'TIMEINFO: *levels\\mine01:' "$scratch/run"
check "the run ended as asked" grep -qxF 'the End.' "$scratch/run"
[ "$failures" -eq 0 ] || cat "$scratch/run" >&2

# The example level the README points to opens from the stream the build packed, as every level does.
rm -rf "$build/app/media/levels/example01/_build"
status=0
load_level example01 "$scratch/example" || status=$?
check "example01's run ends with 0 (it ended with $status)" test "$status" -eq 0
check "example01 was loaded" grep -q 'TIMEINFO: *levels\\example01:' "$scratch/example"

# Refusals, each naming what is wrong; nothing is written for them.
mkdir -p "$media/levels/bare01" "$media/elsewhere/lost01"
cp "$source/media/levels/example01/scene.xml" "$media/levels/bare01/"
mkdir -p "$media/levels/broken01"
echo '<scene><tower/></scene>' >"$media/levels/broken01/scene.xml"
touch "$media/levels/broken01/misc.ini"
touch "$media/elsewhere/lost01/scene.xml" "$media/elsewhere/lost01/misc.ini"
mkdir -p "$media/levels/mpfield"
touch "$media/levels/mpfield/scene.xml" "$media/levels/mpfield/misc.ini"
while IFS='|' read -r folder expected; do
    status=0
    "$source/tools/new-level/new-level" "$folder" "$build" >"$scratch/refused" 2>&1 || status=$?
    check "$folder is refused with 1 (got $status)" test "$status" -eq 1
    check "$folder: '$expected' is said" grep -qF "$expected" "$scratch/refused"
done <<TABLE
$media/levels/none01|is not a folder.
$media/levels/bare01|has no misc.ini
$media/elsewhere/lost01|is not in a media folder's 'levels' folder
$media/levels/broken01|unknown element 'tower'
$media/levels/mpfield|'mpfield' is a multiplayer level name
TABLE
check "a refused level gets no list" test ! -e "$media/streams/bare01.list" -a ! -e "$media/streams/broken01.list"

# The build's level scan: every level with its stream, and a level without a list stops it.
status=0
cmake -DMEDIA="$media" -P "$source/cmake/QuillMediaLevels.cmake" >"$scratch/scan" 2>&1 || status=$?
check "a level without a list stops the scan" test "$status" -ne 0
check "the scan names those levels" grep -qF 'Level without a stream: bare01, broken01, mpfield.' \
    <(tr -s ' \n' ' ' <"$scratch/scan")
rm -rf "$media/levels/bare01" "$media/levels/broken01" "$media/levels/mpfield"
cmake -DMEDIA="$media" -P "$source/cmake/QuillMediaLevels.cmake" >"$scratch/scan" 2>&1 ||
    { cat "$scratch/scan"; exit 1; }
check "the scan finds the level" grep -qxF 'level levels/Mine01' "$scratch/scan"
check "the scan packs its stream" grep -qxF "stream levels/mine01 $list" "$scratch/scan"
# A multiplayer level's list ("<name>_mp") is its stream; two lists of one group are refused.
mv "$list" "$media/streams/mine01_mp.list"
sed -i 's/^group levels\\mine01$/group levels\\mine01_mp/' "$media/streams/mine01_mp.list"
cmake -DMEDIA="$media" -P "$source/cmake/QuillMediaLevels.cmake" >"$scratch/scan" 2>&1 ||
    { cat "$scratch/scan"; exit 1; }
check "the multiplayer list packs its stream" grep -qxF "stream levels/mine01_mp $media/streams/mine01_mp.list" \
    "$scratch/scan"
cp "$media/streams/mine01_mp.list" "$media/streams/second.list"
status=0
cmake -DMEDIA="$media" -P "$source/cmake/QuillMediaLevels.cmake" >"$scratch/scan" 2>&1 || status=$?
check "two lists of one group stop the scan" test "$status" -ne 0
# CMake wraps its messages: the words are compared with the lines joined.
check "the scan names the second list" grep -qF 'second.list: the group "levels\mine01_mp" is packed by' \
    <(tr -s ' \n' ' ' <"$scratch/scan")

# The build's own rules on a scratch copy of the media sources: a level folder with its list that
# comes after the configuration is archived and packed by the next build, with no CMake edit, and
# loads; one without a list stops the build naming it.
sources=$scratch/sources
mkdir -p "$sources"
cp -r "$source/media/levels" "$source/media/streams" "$sources/"
mkdir -p "$scratch/project"
cat >"$scratch/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(level_rules NONE)
include("$source/cmake/QuillMediaLevels.cmake")
# The levels' settings copied into the media before the packing, as the program's build copies them.
file(GLOB settings CONFIGURE_DEPENDS "$sources/levels/*/misc.ini")
set(copies)
foreach(file IN LISTS settings)
    file(RELATIVE_PATH name "$sources" \${file})
    add_custom_command(OUTPUT "$build/app/media/\${name}"
        COMMAND \${CMAKE_COMMAND} -E copy \${file} "$build/app/media/\${name}" DEPENDS \${file} VERBATIM)
    list(APPEND copies "$build/app/media/\${name}")
endforeach()
quill_media_level_rules("$sources" "$build/app/media" "$build/tools/archiver/archiver"
    "$build/tools/packer/packer" archives streams DEPENDS \${copies})
add_custom_target(levels ALL DEPENDS \${copies} \${archives} \${streams})
CMAKE
cmake -G Ninja -S "$scratch/project" -B "$scratch/project/build" >"$scratch/configured" 2>&1 ||
    { cat "$scratch/configured"; exit 1; }
mkdir "$sources/levels/field01"
cp "$source/media/levels/example01/scene.xml" "$source/media/levels/example01/misc.ini" "$sources/levels/field01/"
sed 's/example01/field01/g' "$source/media/streams/example01.list" >"$sources/streams/field01.list"
status=0
cmake --build "$scratch/project/build" >"$scratch/built" 2>&1 || status=$?
check "the build with a new level ends with 0 (it ended with $status)" test "$status" -eq 0
check "the build archives the new level" test -s "$build/app/media/levels/field01/_build/_output.ar"
check "the build packs its stream" test -s "$build/app/media/levels/field01.PAK"
[ "$failures" -eq 0 ] || cat "$scratch/built" >&2
rm -rf "$build/app/media/levels/field01/_build"
status=0
load_level field01 "$scratch/field" || status=$?
check "the built level's run ends with 0 (it ended with $status)" test "$status" -eq 0
check "the built level was loaded" grep -q 'TIMEINFO: *levels\\field01:' "$scratch/field"
mkdir "$sources/levels/pasture01"
cp "$source/media/levels/example01/scene.xml" "$sources/levels/pasture01/"
status=0
cmake --build "$scratch/project/build" >"$scratch/built" 2>&1 || status=$?
check "a new level without a list stops the build" test "$status" -ne 0
check "the build names that level" grep -qF 'Level without a stream: pasture01.' \
    <(tr -s ' \n' ' ' <"$scratch/built")

[ "$failures" -eq 0 ] || exit 1
echo "new-level: all checks passed"
