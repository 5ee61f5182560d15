# Sourced by the benchmark scripts: start_own_xvfb NAME SCREEN starts Xvfb with one
# screen of SCREEN (WxHxDEPTH) on the first free display from 150 (tests use lower
# ones), exports DISPLAY and sets xvfb_pid (the caller's cleanup kills it); exits
# with a line naming NAME when it cannot.
start_own_xvfb() {
  local name=$1 screen=$2 n
  xvfb_pid=""
  for n in $(seq 150 250); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "$screen" -nolisten tcp 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
    if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=":$n"
      return 0
    fi
    xvfb_pid=""
  done
  echo "$name: Xvfb did not start" >&2
  exit 1
}
