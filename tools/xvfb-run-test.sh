#!/usr/bin/env bash
# Runs a command under a private X server of its own, which picks a free display itself
# (-displayfd), so that any number of these run side by side without racing for one.
set -u
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
display=$(head -n 1 "$dir/display" 2>/dev/null)
if [ -z "$display" ]; then
  echo "xvfb-run-test: the X server did not start" >&2
  cat "$dir/log" >&2
  kill "$server" 2>/dev/null
  rm -rf "$dir"
  exit 1
fi
export DISPLAY=":$display" GDK_BACKEND=x11
"$@"
status=$?
# A finished test must not wait on the server: it gets five seconds to stop, then is ended.
kill "$server" 2>/dev/null
for _ in $(seq 100); do
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
kill -9 "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status
