#!/bin/sh
# tssend.bat TCOMP\PACKET
# Sends the packet the door names (and nothing else of the TComp directory) to
# the caller with ZMODEM (sz from lrzsz) and deletes it once it has arrived and
# was not skipped: the door counts the transfer good only when the packet is
# gone.
# Only the door's own work directories are ever touched: an existing directory
# named TScan, TMsgs or TComp and the node suffix, in any letter case.
work_dir() {
  [ -d "$1" ] || return 1
  case "${1##*/}" in
    *.*) return 1 ;;
    [Tt][Ss][Cc][Aa][Nn]*|[Tt][Mm][Ss][Gg][Ss]*|[Tt][Cc][Oo][Mm][Pp]*) return 0 ;;
  esac
  return 1
}
[ $# -eq 1 ] || exit 1
work_dir "${1%/*}" || exit 1
[ -f "$1" ] || exit 1
# The caller's line, as the port stand-in describes it in FOSSIL_LINE.
case "$FOSSIL_LINE" in
  stdio) ;;
  fd:*)
    n=${FOSSIL_LINE#fd:}
    case "$n" in ''|*[!0-9]*) exit 1 ;; esac
    # dash takes one digit after <& and >&; bash takes any descriptor, so a
    # line above 9 has this file run again by bash.
    case "$n" in
      [0-9]) ;;
      *) [ -n "$BASH_VERSION" ] || exec bash -- "$0" "$@" ;;
    esac
    exec <&"$n" >&"$n" ;;
  /*) exec <"$FOSSIL_LINE" >"$FOSSIL_LINE" ;;
  *) exit 1 ;;
esac
# sz ends with 0 also when the receiver skipped a file (ZMODEM's ZSKIP: the
# caller's program has one of that name already, or the caller chose to skip
# it), so its own report is read as well. The report (sz is not quiet: its
# last lines say how the transfer ended) is kept: it goes to the
# door's child error file (TESSARY_ERRORS) once sz has ended.
exec 3>&1
report=$(sz -- "$1" 2>&1 >&3 3>&-)
status=$?
exec 3>&-
[ -z "$report" ] || printf '%s\n' "$report" >>"${TESSARY_ERRORS:-/dev/stderr}"
[ "$status" -eq 0 ] || exit 1
case "$report" in
  *skipped*|*ZSKIP*|*"Transfer incomplete"*) exit 1 ;;
esac
rm -f -- "$1"
