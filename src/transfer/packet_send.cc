#include "transfer/packet_send.h"

// Not built yet: nothing is ever sent.
void CompressPacket() {}
int ConfirmDownload() { return 0; }
int SendPacket() { return 1; }
