# Sourced by the test script: starts the real components the tests talk to and
# stops them again when the script ends.
#  - PulseAudio of the run's own, with a null sink "rollcall_test", so that speech can
#    be recorded from its monitor; speech-dispatcher is started on demand by the program
#    itself. A sound server shared with another run (the user's, or one a run beside
#    this one started) would end, or lose its sinks, when that run ends.
#  - Xvfb, a real X server for the tests of the real window.

pulse_folder=""
xvfb_pid=""

start_test_services() {
  trap stop_test_services EXIT
  # Every process of this run carries the tag, so that its end stops only the speech
  # servers its own tests started, never those of a run beside it.
  export ROLLCALL_TEST_RUN="$$-$RANDOM"

  # Every client of the run, speech-dispatcher's sound output included, finds this
  # server by PULSE_SERVER, and its pid file lies in the run's folder.
  pulse_folder=$(mktemp -d)
  export PULSE_RUNTIME_PATH="$pulse_folder" PULSE_STATE_PATH="$pulse_folder/state"
  export PULSE_SERVER="unix:$pulse_folder/native" PULSE_SINK=rollcall_test
  pulseaudio -D -n --exit-idle-time=-1 \
    --load="module-null-sink sink_name=rollcall_test" \
    --load="module-native-protocol-unix socket=$pulse_folder/native" 2>/dev/null
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-sink rollcall_test
  export ROLLCALL_REQUIRE_SPEECH=1

  # Xvfb picks a free display itself and writes its number once it accepts clients,
  # so runs side by side never share or wait for one. Without -noreset it resets as
  # each suite's last client leaves, and the next suite may connect in the middle of it.
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
  export ROLLCALL_TEST_DISPLAY=":$(head -n1 "$number_file")"
  # The X suites fail, rather than skip, when that server is missing.
  export ROLLCALL_REQUIRE_X=1
  rm -f "$number_file"
}

stop_test_services() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  # Speech servers this run's tests started (none of another run's); a server
  # ends its synthesis modules when it is told to stop. Another user's server, or
  # one that has just ended, has no environment to read.
  local started_servers=()
  for pid in $(pgrep -x speech-dispatch || true); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "ROLLCALL_TEST_RUN=$ROLLCALL_TEST_RUN" &&
      started_servers+=("$pid")
  done
  if [ ${#started_servers[@]} -gt 0 ]; then
    kill -TERM "${started_servers[@]}" 2>/dev/null || true
    sleep 1
    kill -KILL "${started_servers[@]}" 2>/dev/null || true
  fi
  if [ -n "$pulse_folder" ]; then
    pulseaudio --kill 2>/dev/null || true
    rm -rf "$pulse_folder"
  fi
}
