#include "reply/text_reply.h"

// Not built yet.
void ImportTextReply() {}
