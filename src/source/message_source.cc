/*
 * Picks the news server or the spool for an area, and closes both together.
 */
#include "source/message_source.h"

#include "source/news_source.h"
#include "source/spool_source.h"

MessageSource& SourceOf(const ScanRecord& area) {
  return AreaIsOnNewsServer(area) ? NewsMessageSource() : SpoolMessageSource();
}

void CloseMessageSources() {
  CloseSpoolDirectory();
  CloseNewsConnection();
}
