#include "qwk/control_files.h"

// Not built yet.
void StartPacket() {}
void AddControlArea() {}
void AddBulletins() {}
void ResetPacketWriter() {}
