#!/usr/bin/env bash
# `cmake --install` of the build into a staging prefix, then the installed tree
# is checked by check_installed.sh.
#   install_test.sh BUILD_DIR      (OA_TEST_SOCKET names the test server)
set -euo pipefail
stage=$(mktemp -d /tmp/oa-install-test.XXXXXX)
trap 'rm -rf "$stage"' EXIT
cmake --install "$1" --prefix "$stage" >/dev/null
bash "$(dirname "${BASH_SOURCE[0]}")/check_installed.sh" "$stage"
