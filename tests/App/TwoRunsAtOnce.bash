#!/usr/bin/env bash
# Two runs of scripts/run at once, as from two terminals:
#
#   TwoRunsAtOnce.bash RUN BUILD WORK EVENTS
#
# RUN is scripts/run, BUILD a build folder that holds the app program and the
# community server, WORK a scratch folder, EVENTS the folder of the events
# files and their expected outputs (tests/App).
#
# 1. On one checkout whose build links again on each run: the runs take
#    turns to build (a run that comes during another's build says that it
#    waits), and each runs to its end on the programs it built, whatever
#    another one links meanwhile; what a killed run left of its copy goes,
#    and so does each run's own at its end.
# 2. On one --data folder: the later run says that the folder is in use and
#    stops before it starts anything; the earlier one runs to its end, and a
#    relaunch on the folder finds what it left.
# 3. A run killed outright (kill -9) mid-run or mid-build leaves its --data
#    folder free at once: nothing it started goes on holding it (its
#    community server ends with it; its build goes on, but without the
#    folder), and a run there finds what it left.
set -uo pipefail

run=$1 build=$2 work=$3 events=$4
rm -rf "$work"
mkdir -p "$work/source" "$work/build/bin"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# Says what run $1 printed, when a check of it failed.
show() {
  echo "--- standard output of the $1 run:" >&2
  cat "$work/$1.out" >&2
  echo "--- standard error of the $1 run:" >&2
  cat "$work/$1.err" >&2
}
# Starts scripts/run with the arguments after $1 in the background, its
# output in WORK/$1.out and WORK/$1.err; its process id is in $started.
start() {
  local name=$1
  shift
  "$run" "$@" --quiet >"$work/$name.out" 2>"$work/$name.err" &
  started=$!
}
# Checks that run $1 ended with status $2 and printed the file $3.
expect_run() {
  local name=$1 status=$2 expected=$3
  if [[ $status -ne 0 ]]; then
    fail "the $name run ended with status $status"
    show "$name"
  elif ! cmp -s "$expected" "$work/$name.out"; then
    fail "the $name run did not print $expected"
    show "$name"
  fi
}

# Waits up to 30 s for the file $1 to hold the line $2 (or, with "gone" as $2,
# for the path $1 to be gone; with "there", to be there again).
await() {
  local _
  for _ in $(seq 1 600); do
    case $2 in
      gone) [[ -e "$1" ]] || return 0 ;;
      there) [[ -e "$1" ]] && return 0 ;;
      *) grep -qxF "$2" "$1" 2>/dev/null && return 0 ;;
    esac
    sleep 0.05
  done
  return 1
}

# A build folder that must link the app program again on each build, as
# after a change to the sources: a link removes the program first and writes
# the new one a second later (as the linker removes it first), or once
# WORK/hold-link is gone, for as long as a test holds a link. Its server
# takes a second to start, the time between a run's build and the start of
# its app. The libraries and the packages are those of BUILD.
fake=$work/build
echo 1 >"$work/link-seconds"
cat >"$work/source/link" <<EOF
rm -f bin/VellicorApp
while [ -e "$work/hold-link" ]; do sleep 0.05; done
sleep \$(cat "$work/link-seconds")
cp "$build/bin/VellicorApp" bin/VellicorApp
EOF
cat >"$work/source/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(Relinking NONE)
add_custom_target(VellicorApp COMMAND sh ${CMAKE_SOURCE_DIR}/link VERBATIM)
add_custom_target(community-server)
EOF
if ! cmake -S "$work/source" -B "$fake" -G Ninja >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  exit 1
fi
ln -s "$build/lib" "$fake/lib"
for item in VellicorApp VellicorApp.package VellicorAppPreview.package; do
  cp -a "$build/bin/$item" "$fake/bin/"
done
printf '#!/bin/sh\nsleep 1\nexec "%s" "$@"\n' "$build/bin/community-server" >"$fake/bin/community-server"
chmod +x "$fake/bin/community-server"

# What a killed run left of its copy of the programs (no process has its
# number) goes at the next run's start.
mkdir -p "$fake/scripts-run-copies/999999999/bin"

# 1. Runs on one checkout: one comes while the first one builds, and waits
#    for it; another links while the first one starts its server.
#    The first one's link is held until the other has come and said that it
#    waits, whatever the machine's load makes of their start.
touch "$work/hold-link"
start first --build-dir "$fake" --preview --events "$events/licence.events"
first=$started
await "$fake/bin/VellicorApp" gone || fail "the first run's build did not link"
start waiting --build-dir "$fake" --preview --events "$events/licence.events"
waiting=$started
await "$work/waiting.err" "scripts/run: another scripts/run is building in $fake; waiting for it"
rm -f "$work/hold-link"
sleep 1
start second --build-dir "$fake" --preview --events "$events/licence.events"
second=$started
wait "$first"
first_status=$?
wait "$waiting"
waiting_status=$?
wait "$second"
second_status=$?
expect_run first "$first_status" "$events/licence.expected"
expect_run waiting "$waiting_status" "$events/licence.expected"
expect_run second "$second_status" "$events/licence.expected"
if [[ -n "$(ls -A "$fake/scripts-run-copies")" ]]; then
  fail "copies of the programs are left after the runs: $(ls -A "$fake/scripts-run-copies")"
fi
if ! grep -qx "scripts/run: another scripts/run is building in $fake; waiting for it" "$work/waiting.err"; then
  fail "the run that came during a build did not say that it waits for it"
  show waiting
fi

# 2. Two runs on one data folder: the first one builds (its link held) before
#    it starts its app, and the second one comes meanwhile.
data=$work/data
touch "$work/hold-link"
start signIn --build-dir "$fake" --data "$data" --events "$events/relaunch-sign-in.events"
sign_in=$started
await "$fake/bin/VellicorApp" gone || fail "the signing-in run's build did not link"
start refused --no-build --build-dir "$build" --data "$data" --events "$events/relaunch.events"
wait "$started"
refused_status=$?
rm -f "$work/hold-link"
wait "$sign_in"
sign_in_status=$?
expect_run signIn "$sign_in_status" "$events/relaunch-sign-in.expected"
if [[ $refused_status -eq 0 || -s "$work/refused.out" ]] ||
  ! grep -qx "scripts/run: the data folder '$data' is in use by another scripts/run.*" "$work/refused.err"; then
  fail "the second run on one data folder did not stop, saying that the folder is in use (status $refused_status)"
  show refused
fi
# Nothing of the first run is lost: a relaunch is signed in as it left it.
start relaunch --no-build --build-dir "$build" --data "$data" --events "$events/relaunch.events"
wait "$started"
expect_run relaunch $? "$events/relaunch.expected"

# 3. A run killed mid-run, its events typed (from a pipe that stays open, as
#    a terminal), once alice has signed in. Its input then ends, as a closed
#    terminal's does.
data=$work/killed-data
mkfifo "$work/typed"
"$run" --no-build --build-dir "$build" --data "$data" --quiet <"$work/typed" >"$work/killed.out" 2>"$work/killed.err" &
killed=$!
exec {typing}>"$work/typed"
grep -vx quit "$events/relaunch-sign-in.events" >&"$typing"
if ! await "$work/killed.out" "signed in: alice@example.test"; then
  fail "the run to be killed did not sign alice in"
  show killed
fi
mapfile -t programs < <(pgrep -P "$killed")
kill -9 "$killed"
wait "$killed" 2>/dev/null
exec {typing}>&-
if ! flock -w 10 "$data" true; then
  fail "the data folder of a run killed mid-run stays in use"
fi
for program in "${programs[@]}"; do
  # An ended program no process has waited for is left as a zombie.
  if [[ "$(ps -o stat= -p "$program")" == [^Z]* ]]; then
    fail "a program of the killed run goes on: $(tr '\0' ' ' <"/proc/$program/cmdline" | cut -c1-120)"
    kill "$program"
  fi
done
start relaunchKilled --no-build --build-dir "$build" --data "$data" --events "$events/relaunch.events"
wait "$started"
expect_run relaunchKilled $? "$events/relaunch.expected"

#    A run killed mid-build (its link takes a while): the build goes on to
#    its end, but a run on the data folder starts at once.
echo 5 >"$work/link-seconds"
data=$work/killed-build-data
start killedBuild --build-dir "$fake" --data "$data" --preview --events "$events/licence.events"
killed=$started
if await "$fake/bin/VellicorApp" gone; then
  kill -9 "$killed"
  wait "$killed" 2>/dev/null
  start afterKilledBuild --no-build --build-dir "$build" --data "$data" --preview --events "$events/licence.events"
  wait "$started"
  expect_run afterKilledBuild $? "$events/licence.expected"
else
  fail "the build of the run to be killed did not link"
fi
await "$fake/bin/VellicorApp" there || fail "the killed run's build did not end"
echo 1 >"$work/link-seconds"

exit $((failures > 0))
