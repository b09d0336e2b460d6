#!/usr/bin/env bash
# The module's parts stand on floors; a part includes only parts on its own
# floor or below, and the parts below the windows include no window header.
#   module_floors.sh <source root>
# Prints every include that breaks this and exits non-zero when there is one.
set -euo pipefail
root=$1

# part (folder under module/, as included) and its floor, lowest first.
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
    relative=${file#"$root/module/"}
    own=$(floorOf "$relative")
    [ -n "$own" ] || { echo "$file: in no part of the module"; status=1; continue; }
    while IFS= read -r included; do
        target=$(floorOf "$included")
        [ -n "$target" ] || continue  # platform/, hostapi/, a generated header, Qt, a file beside it
        if [ "$target" -gt "$own" ]; then
            echo "$file includes \"$included\": floor $target above its own floor $own"
            status=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    # The parts below the windows show no window or box themselves (the host
    # binding that puts the skin's pictures on an image button works on a
    # control it is given).
    if [ "$own" -le 2 ] && [[ $relative != host/image_buttons.* ]] && grep -q '^#include "platform/ui/' "$file"; then
        echo "$file: a part below the windows includes the control layer"
        status=1
    fi
done < <(find "$root/module" -name '*.h' -o -name '*.cpp' | sort)
exit $status
