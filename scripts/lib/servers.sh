# What scripts/run starts beside the program: a Prosody of its own on 127.0.0.1 (for
# --local-server and --demo), and the clean-up that stops every helper when the script ends.
# shellcheck shell=bash

# Commands run when the script ends, however it ends (the program exits, an error, Ctrl-C,
# SIGTERM), the last one registered first.
AT_EXIT=()
run_at_exit() {
    local i
    trap '' INT TERM  # a second Ctrl-C does not cut the clean-up short
    for ((i = ${#AT_EXIT[@]} - 1; i >= 0; i--)); do
        eval "${AT_EXIT[i]}" || true
    done
}
trap run_at_exit EXIT
# Helpers started in the background ignore Ctrl-C; the clean-up stops them instead.
trap 'exit 130' INT
trap 'exit 143' TERM

at_exit() {
    AT_EXIT+=("$1")
}

# SIGTERM, then SIGKILL for a process that has not ended 5 seconds later.
stop_process() {
    local pid=$1
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Waits up to `limit` seconds until the command succeeds; fails when it did not, or when the
# process `pid` ended first.
wait_until() {
    local limit=$1 pid=$2
    shift 2
    local tries=$((limit * 10))
    while [ "$tries" -gt 0 ]; do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

# Runs the command beside the helpers and waits for it. In the background, so that SIGTERM
# (and Ctrl-C, which it then ignores) reaches the script at once rather than after the
# command ended; the clean-up stops it then. Ends the script with its exit status.
run_beside_helpers() {
    "$@" &
    local pid=$!
    at_exit "stop_process $pid"
    local status=0
    wait "$pid" || status=$?
    exit "$status"
}

free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Whether a server can listen on 127.0.0.1 at the port now, tried as Prosody binds it (with
# SO_REUSEADDR): the connections of the server that last had it may linger in TIME-WAIT for
# a minute after it stopped, and the port is free all the same.
port_is_free() {
    /usr/bin/python3 -c '
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen()' "$1" 2>/dev/null
}

# A self-signed certificate for "localhost" and 127.0.0.1 in DIR/certs unless one is there;
# MADE_CERTIFICATE tells whether it was made now.
ensure_certificate() {
    local dir=$1
    MADE_CERTIFICATE=0
    mkdir -p "$dir/certs"
    if [ ! -s "$dir/certs/localhost.crt" ] || [ ! -s "$dir/certs/localhost.key" ]; then
        openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=localhost" \
            -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
            -keyout "$dir/certs/localhost.key" -out "$dir/certs/localhost.crt" \
            >/dev/null 2>&1
        MADE_CERTIFICATE=1
    fi
}

# The certificate's SHA-256 fingerprint as the program pins it: "SHA256:" and 64 lower-case
# hex digits.
certificate_fingerprint() {
    local digits
    digits="$(openssl x509 -noout -fingerprint -sha256 -in "$1/certs/localhost.crt" |
        sed 's/.*=//; s/://g' | tr 'A-F' 'a-f')"
    echo "SHA256:$digits"
}

# Prosody for the virtual host "localhost", on 127.0.0.1 at PORT only, with its
# configuration, data and log in DIR (the certificate made first), in-band registration
# allowed. SERVER_PID is its process, stopped when the script ends. Fails, with the server
# stopped, when it does not come up; SERVER_LOG is its log then.
start_prosody() {
    local dir=$1 port=$2
    mkdir -p "$dir/data"
    chmod 700 "$dir"
    cat >"$dir/prosody.cfg.lua" <<LUA
run_as_root = true
pidfile = "$dir/prosody.pid"
data_path = "$dir/data"
certificates = "$dir/certs"
log = { { levels = { min = "info" }, to = "file", filename = "$dir/prosody.log" } }
modules_enabled = { "roster", "saslauth", "tls", "register", "disco", "ping" }
modules_disabled = { "s2s" }
allow_registration = true
c2s_ports = { $port }
c2s_direct_tls_ports = { }
legacy_ssl_ports = { }
interfaces = { "127.0.0.1" }
VirtualHost "localhost"
LUA
    SERVER_LOG="$dir/prosody.log"
    rm -f "$dir/prosody.pid" "$SERVER_LOG"
    prosody -F --config "$dir/prosody.cfg.lua" >/dev/null 2>&1 &
    SERVER_PID=$!
    at_exit "stop_process $SERVER_PID"
    if ! wait_until 30 "$SERVER_PID" grep -q "Activated service 'c2s'" "$SERVER_LOG" 2>/dev/null; then
        stop_process "$SERVER_PID"
        return 1
    fi
}

# Makes the account USER@localhost with PASSWORD on the server of folder DIR.
add_prosody_account() {
    prosodyctl --config "$1/prosody.cfg.lua" register "$2" localhost "$3" >/dev/null
}
