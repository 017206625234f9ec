#!/bin/sh
# tsunpack.bat ARCHIVE TARGET
# Unpacks the reply messages file of a reply packet (BBSID.REP, a zip archive)
# into the TMsgs directory TARGET with Info-ZIP unzip. The door looks there
# for BBSID.MSG, named after the archive.
# The archive comes from the caller: only a member called BBSID.MSG (any
# letter case, -C; any directory part, dropped by -j) is written, and the
# QWKE reader's TODOOR.EXT and HEADERS.DAT beside it, nothing else it holds, and anything that is not a plain file afterwards (a stored symbolic
# link) goes. An encrypted member is never asked about: -P "" gives unzip its
# password, so the caller's keys never reach it.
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
name=${archive##*/}
member=${name%.*}.MSG
# The door bounds the size of every file written here (ulimit -f, in blocks of
# 512 bytes). A messages file the archive says is larger is not unpacked at
# all (exit 27, the system's "file too large"); one that lies about its size
# is ended at the bound.
limit=$(ulimit -f)
if [ "$limit" != unlimited ]; then
  size=$(unzip -Zt -C "$archive" "$member" "*/$member" 2>/dev/null |
    sed -n 's/^[0-9]* files*, \([0-9]*\) bytes uncompressed.*/\1/p')
  [ -n "$size" ] && [ "$size" -ge $((limit * 512)) ] && exit 27
fi
# One of the two forms of each name is always missing from the archive (and
# most readers send no TODOOR.EXT or HEADERS.DAT); unzip's caution about it
# is no error and stays out of the error output.
report=$(unzip -qq -C -j -o -P "" "$archive" "$member" "*/$member" TODOOR.EXT "*/TODOOR.EXT" \
  HEADERS.DAT "*/HEADERS.DAT" -d "$target" 2>&1)
status=$?
[ -z "$report" ] || printf '%s\n' "$report" | grep -v '^caution: filename not matched:' >&2
for entry in "$target"/* "$target"/.[!.]*; do
  if [ -L "$entry" ] || { [ -e "$entry" ] && [ ! -f "$entry" ]; }; then
    rm -rf -- "$entry"
  fi
done
# 11: one of the two forms of the name is not in the archive.
[ "$status" -eq 11 ] && status=0
# A member whose CRC does not fit is damaged text: exit 65 (the system's "data
# format error"), and the door refuses the packet whole. unzip says 2 for it,
# but 2 is also its answer, and the shell's, when a file or a redirection could
# not be opened (no file handles left): that stays a failure the door keeps the
# packet for, for the next upload.
if [ "$status" -eq 2 ] && printf '%s\n' "$report" | grep -q 'bad CRC'; then
  status=65
fi
# Any other failure (a member failing its CRC check; a full disk, no file
# handles left) may have left a damaged or cut messages file: it goes, so that
# the door never imports it.
if [ "$status" -ne 0 ]; then
  for entry in "$target"/* "$target"/.[!.]*; do
    [ -f "$entry" ] && rm -f -- "$entry"
  done
fi
exit $status
