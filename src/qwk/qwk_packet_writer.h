// The QWK packet as the writer of a download kind.
#pragma once

#include "qwk/download_writer.h"

/// Writes MESSAGES.DAT, the index and control files and the bulletins.
DownloadWriter& QwkPacketWriter();
