#!/bin/sh
# tssend.bat TCOMP\*.*
# Sends every file of the TComp directory to the caller with ZMODEM (sz from
# lrzsz) and deletes them once they have all arrived: the door counts the
# transfer good only when the directory is left empty.
dir=${1%/*}
[ -d "$dir" ] || exit 1
set -- "$dir"/*
[ -e "$1" ] || exit 1
# The caller's line, as the port stand-in describes it in FOSSIL_LINE.
case "$FOSSIL_LINE" in
  stdio) ;;
  fd:*) n=${FOSSIL_LINE#fd:}; case "$n" in ''|*[!0-9]*) exit 1;; esac; exec <&"$n" >&"$n" ;;
  /*) exec <"$FOSSIL_LINE" >"$FOSSIL_LINE" ;;
  *) exit 1 ;;
esac
sz -q -- "$@" 2>>"${TESSARY_ERRORS:-/dev/null}" || exit 1
rm -f -- "$@"
