# Sourced by the tests that need a display: an X server of the test's own, and its
# windows and pictures asked for with bounded waits. Needs a `fail` function.
#   start_xvfb                      starts it on a free display number, waited for;
#                                   exports DISPLAY; `xvfb` holds its pid for the caller's cleanup
#   wait_for_window PATTERN SECONDS PID   the id of a shown window titled PATTERN, while PID lives
#   wait_for_picture SNAP X Y W H PNG     until the screen there shows PNG exactly
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display.txt 2>xvfb.log &
  xvfb=$!
  for _ in $(seq 1 100); do [ -s display.txt ] && break; sleep 0.1; done
  [ -s display.txt ] || fail "Xvfb gave no display"
  export DISPLAY=":$(head -n1 display.txt)"
}

# Prints the id of the first shown window whose title matches PATTERN (xdotool's regular
# expression), asking four times a second for at most SECONDS, while PID lives; else the
# answer is 1.
wait_for_window() {
  local pattern=$1 seconds=$2 pid=$3 id
  for _ in $(seq 1 $((seconds * 4))); do
    id=$(timeout 5 xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.25
  done
  return 1
}

# Waits, 10 s at most, until the screen's rectangle of W x H at X,Y shows exactly the
# picture PNG, as the snapshot tool SNAP compares them (which writes what the screen
# shows beside PNG while they differ); its last answer is in snap.log.
wait_for_picture() {
  local snap=$1
  shift
  for _ in $(seq 1 40); do
    timeout 10 "$snap" "$@" >snap.log 2>&1 && return 0
    sleep 0.25
  done
  return 1
}
