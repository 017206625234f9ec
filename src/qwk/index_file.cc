#include "qwk/index_file.h"

// Not built yet.
void WriteAreaMessage() {}
void AppendIndexRecord() {}
std::array<uint8_t, 4> ToMbfSingle(float) { return {}; }
