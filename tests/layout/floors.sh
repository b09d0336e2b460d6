#!/usr/bin/env bash
# The parts of module/ and of hostapp/ stand on floors; a part includes only
# parts on its own floor or below. In module/ the parts below the windows also
# include no window header.
#   floors.sh <source root> module|hostapp
# Prints every include that breaks this and exits non-zero when there is one.
set -euo pipefail
root=$1
tree=$2

# Each tree's parts (folders under it, as included) and their floors, lowest
# first. The module's parts are included from module/ ("store/run.h"), the
# host's from the project root ("hostapp/database/link.h").
case $tree in
module)
    prefix=""
    floors=(
        "context 0"
        "host 1"
        "store 2"
        "pager 3"
        "dialogs 3"
        "print/settings 3"
        "print/report 4"
        "print 5"
        "week 5"
        "browser 6"
        "entry 7"
    )
    ;;
hostapp)
    prefix="hostapp/"
    floors=(
        "database 0"
        "services/support 1"
        "series 2"
        "exchange 3"
        "reminders 3"
        "sync 3"
        "services 4"
        "launcher 5"
    )
    ;;
*)
    echo "floors.sh: the tree is module or hostapp, not $tree" >&2
    exit 2
    ;;
esac

floorOf() {
    local path=$1 entry part floor best="" bestFloor=""
    for entry in "${floors[@]}"; do
        read -r part floor <<<"$entry"
        # The longest part that the path starts with (print/settings before print).
        if [[ $path == "$part/"* && ${#part} -gt ${#best} ]]; then
            best=$part
            bestFloor=$floor
        fi
    done
    echo "$bestFloor"
}

status=0
while IFS= read -r file; do
    relative=${file#"$root/$tree/"}
    own=$(floorOf "$relative")
    [ -n "$own" ] || { echo "$file: in no part of $tree/"; status=1; continue; }
    while IFS= read -r included; do
        [[ $included == "$prefix"* ]] || continue  # platform/, hostapi/, forms/, generated, Qt
        target=$(floorOf "${included#"$prefix"}")
        [ -n "$target" ] || continue  # a file beside it
        if [ "$target" -gt "$own" ]; then
            echo "$file includes \"$included\": floor $target above its own floor $own"
            status=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    # The module's parts below the windows show no window or box themselves
    # (the host binding that puts the skin's pictures on an image button
    # works on a control it is given).
    if [ "$tree" = module ] && [ "$own" -le 2 ] && [[ $relative != host/image_buttons.* ]] &&
        grep -q '^#include "platform/ui/' "$file"; then
        echo "$file: a part below the windows includes the control layer"
        status=1
    fi
done < <(find "$root/$tree" -name '*.h' -o -name '*.cpp' | sort)
exit $status
