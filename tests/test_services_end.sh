#!/usr/bin/env bash
# The end of a test run stops the speech servers its own tests started, and no other:
# with the test services up, one real speech-dispatcher is started as a test starts
# one (in the services' environment), one without that environment (a desktop's) and
# one in another run's; after stop_test_services only the first is gone. The sound
# server of a run beside this one outlives this run's end too.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/test-services.sh

scratch=$(mktemp -d)
others=()
end() {
  stop_test_services
  [ ${#others[@]} -gt 0 ] && kill -KILL "${others[@]}" 2>/dev/null
  rm -rf "$scratch"
}
start_test_services
trap end EXIT

# A private server of its own socket and runtime folder that never ends for want of
# clients, not a child of this script (a test's server is not either); prints its pid.
start_server() {
  local name=$1
  shift
  mkdir -m 700 "$scratch/$name"
  ("$@" env XDG_RUNTIME_DIR="$scratch/$name" speech-dispatcher -s -t 0 -c unix_socket \
    -S "$scratch/$name/speechd.sock" -P "$scratch/$name/speechd.pid" >"$scratch/$name.log" 2>&1 &
    echo $! >"$scratch/$name.started")
  for _ in $(seq 100); do [ -S "$scratch/$name/speechd.sock" ] && break; sleep 0.1; done
  [ -S "$scratch/$name/speechd.sock" ] || { echo "FAIL: the $name server opened no socket in 10 s" >&2; cat "$scratch/$name.log" >&2; exit 1; }
  cat "$scratch/$name.started"
}

running() { # a zombie has ended
  [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* (.*) Z ' "/proc/$1/stat" 2>/dev/null
}

tagged=$(start_server tagged)
untagged=$(start_server untagged env -u ROLLCALL_TEST_RUN)
others+=("$untagged")
beside=$(start_server beside env ROLLCALL_TEST_RUN=another-run)
others+=("$beside")
# Another run beside this one, its services started after this run's: it asks its sound
# server once up, and again once this run has ended.
(
  start_test_services
  pactl info >/dev/null 2>&1 && touch "$scratch/beside-up"
  for _ in $(seq 300); do [ -e "$scratch/beside-ask" ] && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 && touch "$scratch/beside-still-up"
  touch "$scratch/beside-done"
) &
for _ in $(seq 100); do [ -e "$scratch/beside-up" ] && break; sleep 0.1; done
[ -e "$scratch/beside-up" ] || { echo "FAIL: the run beside this one has no sound server" >&2; exit 1; }
tr '\0' '\n' <"/proc/$tagged/environ" | grep -qx "ROLLCALL_TEST_RUN=${ROLLCALL_TEST_RUN:-}" ||
  { echo "FAIL: the test's server does not carry the run's tag" >&2; exit 1; }

stop_test_services
trap 'kill -KILL "${others[@]}" 2>/dev/null; rm -rf "$scratch"' EXIT

failed=0
for _ in $(seq 50); do running "$tagged" || break; sleep 0.1; done
if running "$tagged"; then
  echo "FAIL: the server this run's test started (pid $tagged) still runs after the run's end" >&2
  failed=1
fi
touch "$scratch/beside-ask"
for _ in $(seq 100); do [ -e "$scratch/beside-done" ] && break; sleep 0.1; done
if [ ! -e "$scratch/beside-still-up" ]; then
  echo "FAIL: the run's end took the sound server from under the run beside it" >&2
  failed=1
fi
for server in untagged beside; do
  if ! running "${!server}"; then
    echo "FAIL: the run's end stopped a server it did not start: the $server one (pid ${!server})" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "test services: the run's end stopped its own speech server and left the other two, and another run's sound server"
exit $failed
