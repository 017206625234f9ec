#!/bin/sh
# tsunpack.bat ARCHIVE TARGET
# Unpacks the reply messages file of a reply packet (BBSID.REP, a zip archive)
# into the TMsgs directory TARGET with Info-ZIP unzip. The door looks there
# for BBSID.MSG, named after the archive.
# The archive comes from the caller: only a member called BBSID.MSG (any
# letter case, -C; any directory part, dropped by -j) is written, nothing else
# it holds, and anything that is not a plain file afterwards (a stored symbolic
# link) goes. An encrypted member is never asked about: -P "" gives unzip its
# password, so the caller's keys never reach it.
archive=$1
target=$2
[ -f "$archive" ] && [ -d "$target" ] || exit 1
exec </dev/null >&2
name=${archive##*/}
member=${name%.*}.MSG
unzip -qq -C -j -o -P "" "$archive" "$member" "*/$member" -d "$target"
status=$?
for entry in "$target"/* "$target"/.[!.]*; do
  if [ -L "$entry" ] || { [ -e "$entry" ] && [ ! -f "$entry" ]; }; then
    rm -rf -- "$entry"
  fi
done
# 11: one of the two forms of the name is not in the archive.
[ "$status" -eq 11 ] && status=0
exit $status
