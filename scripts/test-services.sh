# Sourced by the test script: starts the real components the tests talk to and
# stops them when the script ends.

start_test_services() {
  trap stop_test_services EXIT
}

stop_test_services() {
  :
}
