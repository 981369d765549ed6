# Sourced by the tests that need a display: starts an X server of the test's own on a
# free display number, waits for it (bounded) and exports DISPLAY; `xvfb` holds its pid
# for the caller's cleanup. Needs a `fail` function.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display.txt 2>xvfb.log &
  xvfb=$!
  for _ in $(seq 1 100); do [ -s display.txt ] && break; sleep 0.1; done
  [ -s display.txt ] || fail "Xvfb gave no display"
  export DISPLAY=":$(head -n1 display.txt)"
}
