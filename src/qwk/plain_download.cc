#include "qwk/plain_download.h"

// Not built yet.
void AppendPlainMessage() {}
