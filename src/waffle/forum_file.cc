#include "waffle/forum_file.h"

// Not built yet: no forums file yields an area.
int ReadForumEntry(DosStream*, ForumEntry&) { return 0; }
void ResetForumReader() {}
