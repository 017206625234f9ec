#!/bin/sh
# tsrcv.bat TCOMP
# Receives the caller's reply file into the TComp directory with ZMODEM (rz
# from lrzsz). rz keeps to its restricted mode: no absolute names, no "..",
# no dot-files, no overwriting.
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
dir=$1
work_dir "$dir" || exit 1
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
cd "$dir" || exit 1
# rz is not quiet: its last lines, which say why a transfer failed, go to the
# door's child error file, and the door logs them.
exec rz -R -R 2>>"${TESSARY_ERRORS:-/dev/null}"
