#!/usr/bin/env bash
# Runs a test program on a virtual X display managed by openbox, as a desktop user
# would meet the preview: a real window manager that frames, places and stacks it.
#   under_openbox.sh PROGRAM [ARGS...]
set -euo pipefail
work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes its display number to the pipe once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
if ! read -r -t 30 number <"$work/display"; then
  echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY=":$number"
export SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY
# The program waits for the window manager itself (_NET_SUPPORTING_WM_CHECK).
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
status=0
"$@" || status=$?
[ "$status" -ne 0 ] && { echo "openbox output:"; cat "$work/openbox.log"; }
exit "$status"
