#include "transfer/reply_receive.h"

// Not built yet.
void UploadReplies() {}
int ReceiveReplies() { return 1; }
int UnpackReplies() { return 1; }
