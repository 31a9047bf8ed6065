# scripts/run --demo: everything a newcomer needs to see a buddy's emoticon played end to
# end, without an account or a robot. Needs servers.sh.
# shellcheck shell=bash

DEMO_PACKAGES=(prosody lua-unbound openssl python3 python3-slixmpp)
DEMO_SAMPLES="happy.zip,sad.zip,wag.zip,bark.zip,dance.zip"
DEMO_USER=demo
DEMO_BUDDY=rex
DEMO_BUDDY_NAME=Rex

# Starts, in a temporary folder removed at the end: a Prosody with the accounts
# demo@localhost and rex@localhost, an ERS-7 stick of the sample packages, the virtual AIBO
# running it (its lines go to the terminal), the bot on rex's account, and the settings that
# log the program in and link it to that AIBO. DEMO_ENVIRONMENT is what the program needs
# to use them.
start_demo() {
    local dir tools="$BUILD_DIR/tools"
    dir="$(mktemp -d "${TMPDIR:-/tmp}/pawpalio-demo-XXXXXX")"
    at_exit "rm -rf '$dir'"
    # The settings and the roster cache of the demo's own; no session bus, so nothing
    # reaches the desktop's secret store (a login would replace the password kept there).
    DEMO_ENVIRONMENT=(XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache"
        DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus")

    local port started=0
    ensure_certificate "$dir/server"
    for _ in 1 2 3; do
        # A port found free may be taken before Prosody binds it.
        port="$(free_port)"
        if start_prosody "$dir/server" "$port"; then
            started=1
            break
        fi
    done
    if [ "$started" = 0 ]; then
        echo "The demo's XMPP server did not start; its log:" >&2
        cat "$SERVER_LOG" >&2 || true
        exit 1
    fi
    local user_password buddy_password
    user_password="$(openssl rand -hex 12)"
    buddy_password="$(openssl rand -hex 12)"
    add_prosody_account "$dir/server" "$DEMO_USER" "$user_password"
    add_prosody_account "$dir/server" "$DEMO_BUDDY" "$buddy_password"

    # The stick, and the catalogue (the triggers and their numbers) in the demo's settings.
    env "${DEMO_ENVIRONMENT[@]}" "$tools/pawpalio-stick/pawpalio-stick" build --model ers-7 \
        --dest "$dir/stick" --data-dir "$BUILD_DIR/data" --select "$DEMO_SAMPLES" \
        >"$dir/stick.txt"
    local triggers=()
    mapfile -t triggers < <(env "${DEMO_ENVIRONMENT[@]}" "$tools/pawpalio-stick/pawpalio-stick" \
        list --data-dir "$BUILD_DIR/data" | sed -n 's/.* trigger "\(.*\)" mcid [1-9][0-9]*$/\1/p')

    "$tools/pawpalio-aibo/pawpalio-aibo" sim --port 0 --stick "$dir/stick" >"$dir/aibo.txt" 2>&1 &
    local aibo_pid=$!
    if ! wait_until 30 "$aibo_pid" grep -q "^virtual AIBO listening" "$dir/aibo.txt"; then
        echo "The virtual AIBO did not start:" >&2
        cat "$dir/aibo.txt" >&2
        exit 1
    fi
    local aibo_port
    aibo_port="$(sed -n 's/^virtual AIBO listening on .* port \([0-9]*\)$/\1/p' "$dir/aibo.txt")"
    # Its lines on the terminal from the first on, the last ones too once it has stopped.
    tail -n +1 -s 0.2 -f --pid="$aibo_pid" "$dir/aibo.txt" &
    at_exit "wait $!"
    at_exit "stop_process $aibo_pid"

    DEMO_USER_PASSWORD="$user_password" DEMO_BUDDY_PASSWORD="$buddy_password" \
        /usr/bin/python3 "$ROOT/scripts/lib/demo_buddy.py" "$port" \
        "$dir/server/certs/localhost.crt" "$DEMO_USER@localhost" "$DEMO_BUDDY@localhost" \
        "$DEMO_BUDDY_NAME" "${triggers[@]}" >"$dir/buddy.txt" 2>&1 &
    local buddy_pid=$!
    at_exit "stop_process $buddy_pid"
    if ! wait_until 60 "$buddy_pid" grep -qx ready "$dir/buddy.txt"; then
        echo "The demo's buddy did not come online:" >&2
        cat "$dir/buddy.txt" >&2
        exit 1
    fi

    printf '%s\n' "$user_password" | env "${DEMO_ENVIRONMENT[@]}" \
        "$tools/pawpalio-settings/pawpalio-settings" --server "localhost:$port" \
        --user "$DEMO_USER" --pin "$(certificate_fingerprint "$dir/server")" \
        --aibo-address 127.0.0.1 --aibo-port "$aibo_port"

    cat <<TEXT
The demo is ready: an XMPP server on 127.0.0.1 port $port, a virtual ERS-7 running a stick of
the sample emoticons, and Pawpalio logged in as $DEMO_USER@localhost with $DEMO_BUDDY_NAME as buddy.
$(sed 's/^/  /' "$dir/stick.txt")
Double-click $DEMO_BUDDY_NAME in the buddy list (his greeting may have opened the chat window
already) and type a line: he answers with an emoticon (${triggers[*]}: type one to choose it),
and the virtual AIBO prints here the motion, LED and sound it plays.
Exit Pawpalio (Pawpalio > Exit) or press Ctrl-C here to stop it all.
TEXT
}
