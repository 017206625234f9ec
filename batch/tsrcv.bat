#!/bin/sh
# tsrcv.bat TCOMP
# Receives the caller's reply file into the TComp directory with ZMODEM (rz
# from lrzsz). rz keeps to its restricted mode: no absolute names, no "..",
# no dot-files, no overwriting. One file is taken: a second ends the upload.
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
# One upload is one reply file. rz takes as many files as the sender offers,
# so a sender that goes on to a second one is ended as soon as it shows (the
# door bounds the size of each file; together this bounds the upload).
# The line goes to the receiver by way of descriptor 9: a command started in
# the background has its standard input taken for /dev/null before its own
# redirections are made. rz is not quiet: its last lines, which say why a
# transfer failed, go to the door's child error file, and the door logs them.
exec 9<&0
rz -R -R <&9 9<&- 2>>"${TESSARY_ERRORS:-/dev/null}" &
receiver=$!
exec 9<&-
while kill -0 "$receiver" 2>/dev/null; do
  files=0
  for entry in * .[!.]*; do
    if [ -e "$entry" ] || [ -L "$entry" ]; then files=$((files + 1)); fi
  done
  if [ "$files" -gt 1 ]; then
    kill "$receiver" 2>/dev/null
    wait "$receiver"
    echo "tsrcv.bat: more than one file sent; the upload was ended" >>"${TESSARY_ERRORS:-/dev/null}"
    exit 1
  fi
  sleep 0.02
done
wait "$receiver"
