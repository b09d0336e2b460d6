# Sourced by tools/test (and by developers): a private MariaDB server on a Unix
# socket in a folder of its own, for one test run.
#   db_start DIR   creates DIR, starts the server, exports OA_TEST_SOCKET
#   db_stop DIR    stops it
db_start() {
    local dir=$1 server
    # mariadbd lives in /usr/sbin, which is not on every user's PATH.
    server=$(command -v mariadbd || command -v /usr/sbin/mariadbd) ||
        { echo "mariadbd not found: run tools/install-deps" >&2; return 1; }
    # Temporary files in the server's own folder: /tmp is shared, and
    # temporary names there can collide with another server's.
    mkdir -p "$dir/tmp"
    if [ ! -d "$dir/data/mysql" ]; then
        mariadb-install-db --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --auth-root-authentication-method=normal \
            --skip-test-db --user="$(id -un)" >"$dir/install.log" 2>&1 || { cat "$dir/install.log"; return 1; }
    fi
    "$server" --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$dir/mysql.sock" --skip-networking \
        --pid-file="$dir/mariadbd.pid" --log-error="$dir/error.log" --user="$(id -un)" \
        --character-set-server=gbk --collation-server=gbk_chinese_ci \
        --innodb-buffer-pool-size=512M --innodb-flush-log-at-trx-commit=0 --sync-binlog=0 \
        --max-connections=500 >/dev/null 2>&1 &
    local i
    for i in $(seq 1 300); do
        if mariadb --no-defaults -S "$dir/mysql.sock" -uroot -e 'select 1' >/dev/null 2>&1; then
            export OA_TEST_SOCKET="$dir/mysql.sock"
            return 0
        fi
        sleep 0.1
    done
    echo "MariaDB did not start; its log:" >&2
    [ -f "$dir/error.log" ] && cat "$dir/error.log" >&2
    return 1
}

db_stop() {
    local dir=$1 pid i
    [ -f "$dir/mariadbd.pid" ] || return 0
    pid=$(cat "$dir/mariadbd.pid")
    kill "$pid" 2>/dev/null || true
    # Wait until it has gone (a server that died already is gone too).
    for i in $(seq 1 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    return 0
}
