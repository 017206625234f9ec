#!/bin/sh
# tsrcv.bat TCOMP
# Receives the caller's reply file into the TComp directory with ZMODEM (rz
# from lrzsz). rz keeps to its restricted mode: no absolute names, no "..",
# no dot-files, no overwriting.
dir=$1
[ -d "$dir" ] || exit 1
cd "$dir" || exit 1
case "$FOSSIL_LINE" in
  stdio) ;;
  fd:*) n=${FOSSIL_LINE#fd:}; case "$n" in ''|*[!0-9]*) exit 1;; esac; exec <&"$n" >&"$n" ;;
  /*) exec <"$FOSSIL_LINE" >"$FOSSIL_LINE" ;;
  *) exit 1 ;;
esac
exec rz -q -R -R 2>>"${TESSARY_ERRORS:-/dev/null}"
