#!/bin/sh
# tsunpack.bat ARCHIVE TARGET
# Unpacks a reply packet (BBSID.REP, a zip archive) into the TMsgs directory
# TARGET with Info-ZIP unzip. The door looks there for BBSID.MSG.
# The archive comes from the caller: -j drops every directory part of the
# names, so nothing is written outside TARGET whatever names it holds, and
# anything that is not a plain file afterwards (a stored symbolic link) goes.
archive=$1
target=$2
[ -f "$archive" ] && [ -d "$target" ] || exit 1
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
