#include "waffle/join_file.h"

#include "platform/dos_dir.h"
#include "session/door_session.h"

// Not built yet.
void WriteJoinLine() {}
void ReplaceJoinFile() {}
void DiscardNewJoinFile() { DosRemove(Session.NewJoinFile.view()); }
void RemoveReadEmail() {}
void ResetJoinFile() {}
