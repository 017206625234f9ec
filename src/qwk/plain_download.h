// The text and rnews downloads.
#pragma once

/// Appends the current message to BBSid.TXT as a text block or an rnews article.
void AppendPlainMessage();
