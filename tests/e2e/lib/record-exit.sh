#!/usr/bin/env bash
# Stands in for the browser binary WebKitWebDriver starts: runs the real program as a child so that
# its pid and its exit status, which the driver never reports, land in files the test can read.
"$PELU_E2E_APP" "$@" &
child=$!
echo "$child" >"$PELU_E2E_STATE/pid"
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
echo "$status" >"$PELU_E2E_STATE/exit"
exit "$status"
