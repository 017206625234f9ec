#!/bin/sh
# tspack.bat ARCHIVE SOURCE\*.*
# Packs every plain file of SOURCE's directory into ARCHIVE with Info-ZIP zip,
# moving them (the door checks that MESSAGES.DAT or the .TXT file is gone).
# ARCHIVE is TComp/BBSID.QWK for a QWK packet, or TComp/BBSID without an
# extension for a text or rnews download (zip then adds ".zip").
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
source_dir=${2%/*}
case "$2" in */\*.\*) ;; *) exit 1 ;; esac
work_dir "$source_dir" && work_dir "${archive%/*}" || exit 1
# Nothing here may read the caller's keys or write on the caller's line.
exec </dev/null >&2
# Error output goes to the file the door names; it copies the end into its log.
[ -n "$TESSARY_ERRORS" ] && exec >>"$TESSARY_ERRORS" 2>&1
# -j keeps names only, -m deletes each file once it is safely in the archive.
exec zip -q -j -m -D "$archive" "$source_dir"/*
