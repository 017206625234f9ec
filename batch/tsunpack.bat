#!/bin/sh
# tsunpack.bat ARCHIVE TARGET
# Unpacks a reply packet (BBSID.REP, a zip archive) into the TMsgs directory
# TARGET with Info-ZIP unzip. The door looks there for BBSID.MSG.
# The archive comes from the caller: -j drops every directory part of the
# names, so nothing is written outside TARGET whatever names it holds, and
# anything that is not a plain file afterwards (a stored symbolic link) goes.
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
[ $# -eq 2 ] || exit 1
archive=$1
target=$2
[ -f "$archive" ] && work_dir "${archive%/*}" && work_dir "$target" || exit 1
exec </dev/null >&2
# Error output goes to the file the door names; it copies the end into its log.
[ -n "$TESSARY_ERRORS" ] && exec >>"$TESSARY_ERRORS" 2>&1
unzip -qq -j -o "$archive" -d "$target"
status=$?
for entry in "$target"/* "$target"/.[!.]*; do
  if [ -L "$entry" ] || { [ -e "$entry" ] && [ ! -f "$entry" ]; }; then
    rm -rf -- "$entry"
  fi
done
exit $status
