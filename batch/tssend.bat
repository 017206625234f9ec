#!/bin/sh
# tssend.bat TCOMP\PACKET
# Sends the packet the door names (and nothing else of the TComp directory) to
# the caller with ZMODEM (sz from lrzsz) and deletes it once it has arrived:
# the door counts the transfer good only when the packet is gone.
[ -f "$1" ] || exit 1
# The caller's line, as the port stand-in describes it in FOSSIL_LINE.
case "$FOSSIL_LINE" in
  stdio) ;;
  fd:*) n=${FOSSIL_LINE#fd:}; case "$n" in ''|*[!0-9]*) exit 1;; esac; exec <&"$n" >&"$n" ;;
  /*) exec <"$FOSSIL_LINE" >"$FOSSIL_LINE" ;;
  *) exit 1 ;;
esac
sz -q -- "$1" 2>/dev/null || exit 1
rm -f -- "$1"
