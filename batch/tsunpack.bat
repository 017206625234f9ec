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
