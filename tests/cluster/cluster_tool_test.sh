#!/usr/bin/env bash
# tools/cluster after crashes, on the test cluster of tools/test
# (OA_TEST_CLUSTER_DIR, OA_TEST_CLUSTER_PORT): every node killed after the
# first one had fallen behind, the quorum lost, nodes of two different
# clusters, a port base whose ports collide, and the kept account password.
# After every recovery each node holds every write and every table is the same
# on all three nodes (row counts and CHECKSUM TABLE). The cluster runs again
# at the end.
#   cluster_tool_test.sh CASE    CASE: full-crash | quorum-loss | disagreement | ports
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dir=${OA_TEST_CLUSTER_DIR:-}
[ -n "$dir" ] && [ -n "${OA_TEST_CLUSTER_PORT:-}" ] || { echo "no test cluster (OA_TEST_CLUSTER_DIR)"; exit 77; }
export OA_CLUSTER_PORT=$OA_TEST_CLUSTER_PORT OA_CLUSTER_PASSWORD=${OA_TEST_CLUSTER_PASSWORD:-}
[ -n "$OA_CLUSTER_PASSWORD" ] || unset OA_CLUSTER_PASSWORD

fail() { echo "FAILED: $*" >&2; exit 1; }
tool() { "$root/tools/cluster" "$@" "$dir"; }
sql() { mariadb --no-defaults -S "$dir/node$1/mysql.sock" -u"$(id -un)" -N -B -e "$2"; }

# Every table of every database but the server's own, as "table rows checksum" lines.
tables_of() {
    local n=$1 t
    for t in $(sql "$n" "SELECT CONCAT(table_schema, '.', table_name) FROM information_schema.tables
        WHERE table_schema NOT IN ('mysql', 'information_schema', 'performance_schema', 'sys')
        ORDER BY 1"); do
        echo "$t $(sql "$n" "SELECT COUNT(*) FROM $t") $(sql "$n" "CHECKSUM TABLE $t" | cut -f2)"
    done
}
same_on_every_node() {
    local one
    one=$(tables_of 1)
    [ "$(tables_of 2)" = "$one" ] || fail "node 2 differs from node 1:"$'\n'"$one"$'\n'"$(tables_of 2)"
    [ "$(tables_of 3)" = "$one" ] || fail "node 3 differs from node 1:"$'\n'"$one"$'\n'"$(tables_of 3)"
}

# The cluster runs at the start of every case, and again after it, however it ends.
tool start >/dev/null
trap 'tool start >/dev/null 2>&1 || true' EXIT

# The writes of this test, in a table of its own; each value once on every node.
sql 1 "CREATE DATABASE IF NOT EXISTS cluster_tool_test;
       CREATE TABLE IF NOT EXISTS cluster_tool_test.writes (id INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(40)) ENGINE=InnoDB"
write() { sql "$1" "INSERT INTO cluster_tool_test.writes (what) VALUES ('$2')"; }
expect_everywhere() {
    local n
    for n in 1 2 3; do
        [ "$(sql "$n" "SELECT COUNT(*) FROM cluster_tool_test.writes WHERE what = '$1'")" = 1 ] ||
            fail "node $n lacks the write '$1'"
    done
}
password_before=$(cat "$dir/oa.password")

# One start brings the cluster back (how long it took is said, for the log),
# without a word about files it looked for and did not find (a pid file's
# process gone, say).
start_again() {
    local began output
    began=$(date +%s)
    output=$(timeout 600 "$root/tools/cluster" start "$dir" 2>&1) || fail "tools/cluster start failed: $output"
    echo "$output"
    ! grep -q "No such file or directory" <<<"$output" || fail "tools/cluster start printed missing files: $output"
    echo "tools/cluster start took $(($(date +%s) - began)) s"
}

case "${1:-}" in
full-crash)
    # Node 1 falls behind; the write on node 2 reaches node 3 only. Then all
    # three die: the start must begin from a node that has the write.
    tool kill 1
    write 2 "after node 1 died $$"
    [ "$(sql 3 "SELECT COUNT(*) FROM cluster_tool_test.writes WHERE what = 'after node 1 died $$'")" = 1 ] ||
        fail "node 3 did not see node 2's write"
    tool kill 2
    tool kill 3
    start_again
    expect_everywhere "after node 1 died $$"
    same_on_every_node
    ;;
quorum-loss)
    # Two of three die: node 3 is left without quorum. One start brings
    # every node back with every write.
    write 1 "before the quorum was lost $$"
    tool kill 1
    write 2 "on two nodes $$"
    tool kill 2
    sleep 2
    start_again
    expect_everywhere "before the quorum was lost $$"
    expect_everywhere "on two nodes $$"
    write 1 "after the quorum came back $$"
    expect_everywhere "after the quorum came back $$"
    same_on_every_node
    ;;
disagreement)
    # Node 3 claims another cluster: start refuses and starts nothing.
    tool stop
    state="$dir/node3/data/grastate.dat"
    cp "$state" "$state.kept"
    sed -i 's/^uuid: .*/uuid:    11111111-2222-3333-4444-555555555555/' "$state"
    if output=$(timeout 300 "$root/tools/cluster" start "$dir" 2>&1); then
        mv "$state.kept" "$state"
        fail "start succeeded with nodes of two clusters: $output"
    fi
    mv "$state.kept" "$state"
    grep -q "different clusters" <<<"$output" || fail "no clear message: $output"
    status=$(tool status)
    grep -q "node1 .* stopped" <<<"$status" || fail "a node was started: $status"
    start_again
    same_on_every_node
    ;;
ports)
    # A second cluster 100 ports below: its replication ports are this
    # cluster's SQL ports. Start names the taken port and creates nothing.
    other=$(mktemp -d /tmp/oa-cluster-ports.XXXXXX)
    trap 'rm -rf "$other"; tool start >/dev/null 2>&1 || true' EXIT
    if output=$(OA_CLUSTER_PORT=$((OA_TEST_CLUSTER_PORT - 100)) timeout 60 "$root/tools/cluster" start "$other/c" 2>&1); then
        fail "a colliding cluster started: $output"
    fi
    grep -q "port $((OA_TEST_CLUSTER_PORT + 1)) " <<<"$output" || fail "the taken port is not named: $output"
    [ ! -d "$other/c/node1/data" ] || fail "a node was created"
    # A later start of the running cluster keeps the account's password.
    start_again
    ;;
*) echo "usage: $0 full-crash|quorum-loss|disagreement|ports" >&2; exit 2 ;;
esac
[ "$(cat "$dir/oa.password")" = "$password_before" ] || fail "the account's password changed"
[ "$(stat -c %a "$dir/oa.password")" = 600 ] || fail "the password file is not 0600"
MYSQL_PWD=$password_before mariadb --no-defaults -h 127.0.0.1 -P $((OA_TEST_CLUSTER_PORT + 2)) -u"${OA_CLUSTER_USER:-oa}" \
    -N -B -e "SELECT 1" >/dev/null || fail "the account cannot log in with its kept password"
echo "ok"
