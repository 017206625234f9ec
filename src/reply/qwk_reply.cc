#include "reply/qwk_reply.h"

// Not built yet.
void ImportQwkReplies() {}
