#include "source/message_source.h"

#include "source/spool_source.h"

MessageSource& SourceOf(const ScanRecord&) { return SpoolMessageSource(); }

void CloseMessageSources() { CloseSpoolDirectory(); }
