# Sourced by the tests that need a JACK server: one of the test's own on the dummy
# driver, and its ports asked for with bounded waits. Needs a `fail` function and a
# `pids` array, which the caller stops on exit (the server's pid is added to it); the
# server's log is jackd.log in the current folder.
#   start_jackd BASE RATE          starts the server, waited for; exports JACK_DEFAULT_SERVER
#   wait_for_jack_port PATTERN PID the first port matching PATTERN (grep), while PID lives

# JACK keeps at most eight servers a machine in a registry, and an entry outlives a
# server that was killed; only a server of the same name takes such an entry back. So
# the servers are named from a small fixed pool: BASE-1 first, the next when one of that
# name is running (another build tree's run of the same test).
# jack_wait -w gives up at once when the server's socket is not there yet, which on a
# loaded machine it may not be for a while: ask again, for at most 15 s, while the
# server lives.
wait_for_jackd() {
  local name=$1 pid=$2
  for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || return 1
    if JACK_NO_START_SERVER=1 timeout 5 jack_wait -c -s "$name" 2>>jackd.log | grep -qx running; then return 0; fi
    sleep 0.25
  done
  return 1
}

start_jackd() {
  local base=$1 rate=$2 pid name
  for attempt in $(seq 1 20); do
    name="$base-$(( (attempt - 1) % 4 + 1 ))"
    # A long client timeout: a loaded machine must not cost a client its place.
    jackd --no-realtime -t 10000 -n "$name" -d dummy -r "$rate" -p 256 >jackd.log 2>&1 &
    pid=$!
    if wait_for_jackd "$name" "$pid"; then
      pids+=("$pid")
      export JACK_DEFAULT_SERVER=$name
      # No client may start a server of its own when ours is gone.
      export JACK_NO_START_SERVER=1
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    grep -q 'Too many servers\|already active' jackd.log || break
    [ $((attempt % 4)) = 0 ] && sleep 2
  done
  fail "jackd $base did not start"
}

# Prints the first port whose name matches PATTERN, once the client of PID shows it:
# up to 20 s, or until PID ends. Without one, the ports there were go to jack_ports.log
# and the answer is 1. Every JACK client that comes and goes costs the dummy driver a
# cycle: ask seldom.
wait_for_jack_port() {
  local pattern=$1 pid=$2 port
  for _ in $(seq 1 40); do
    port=$(timeout 5 jack_lsp 2>/dev/null | grep -m1 -- "$pattern" || true)
    [ -n "$port" ] && { echo "$port"; return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  timeout 5 jack_lsp >jack_ports.log 2>&1 || true
  return 1
}
