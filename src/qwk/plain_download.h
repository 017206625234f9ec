// The text and rnews downloads.
#pragma once

#include "qwk/download_writer.h"

/// How the messages stand in BBSid.TXT.
enum class PlainForm {
  /// Each after a rule line and its area and name.
  kText,
  /// An rnews batch: each after the count of its bytes.
  kRnews,
};

/// Appends the current message to BBSid.TXT in the form.
void AppendPlainMessage(PlainForm form);

/// The text download's writer, and the rnews download's.
DownloadWriter& TextDownloadWriter();
DownloadWriter& RnewsDownloadWriter();
