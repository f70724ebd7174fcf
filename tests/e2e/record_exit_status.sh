#!/bin/sh
# Runs the program with the given arguments and writes its exit status (and,
# while it runs, its process id) next to OSTRIVAN_STATUS_FILE, so a test can see
# how a program started by WebKitWebDriver ended.
"$OSTRIVAN_PROGRAM" "$@" &
child=$!
echo "$child" > "$OSTRIVAN_STATUS_FILE.pid"
trap 'kill "$child" 2>/dev/null' TERM INT
wait "$child"
status=$?
echo "$status" > "$OSTRIVAN_STATUS_FILE"
exit "$status"
