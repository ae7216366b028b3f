#!/bin/sh
# Every program of the program folder answers --help without a display (exit 0,
# text on standard output) and refuses a wrong argument with a non-zero exit.
# $1: the program folder, then the programs' names.
bin=$1
shift
[ $# -gt 0 ] || { echo "no programs named"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
failed=0
for program in "$@"; do
  out=$("$bin/$program" --help 2>/dev/null); rc=$?
  if [ $rc -ne 0 ] || [ -z "$out" ]; then
    echo "$program --help: exit $rc, ${#out} characters on standard output"; failed=1
  fi
  "$bin/$program" --no-such-option >/dev/null 2>&1; rc=$?
  if [ $rc -eq 0 ] || [ $rc -gt 125 ]; then
    echo "$program --no-such-option: exit $rc (a refusal is 1..125, not a crash)"; failed=1
  fi
done
[ $failed = 0 ] && echo "every program ($*) answers --help and refuses a wrong argument"
exit $failed
