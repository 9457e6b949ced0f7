#!/usr/bin/env bash
# Stands in for the browser binary WebKitWebDriver starts: runs the real program as a child so that
# its pid and its exit status, which the driver never reports, land in files the test can read; so
# does a copy of what it writes to standard error.
"$PELU_E2E_APP" "$@" 2> >(tee -a "$PELU_E2E_STATE/stderr" >&2) &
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
