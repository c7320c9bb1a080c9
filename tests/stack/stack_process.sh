# Sourced: starts and stops the loopback stack (quarn-test-stack) from a shell. The stack serves until its
# standard input closes; this shell holds the only writing end, on descriptor 3.
#   start_stack BINARY OUT_JSON [ARGS...]   starts it and waits for its line of settings in OUT_JSON
#   stop_stack                               closes its input and waits for it to end

start_stack() {
  local binary="$1" out="$2" fifo
  shift 2
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  "$binary" "$@" < "$fifo" > "$out" &
  stack_pid=$!
  exec 3> "$fifo"
  rm -f "$fifo"
  for _ in $(seq 1 1200); do
    [ -s "$out" ] && return 0
    kill -0 "$stack_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the stack did not start" >&2
  return 1
}

stop_stack() {
  exec 3>&-
  [ -z "${stack_pid:-}" ] || wait "$stack_pid" 2>/dev/null || true
  stack_pid=""
}
