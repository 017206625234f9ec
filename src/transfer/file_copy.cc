#include "transfer/file_copy.h"

// Not built yet.
int CopyFile(std::string_view, std::string_view) { return 2; }
int CopyDirectory(std::string_view, std::string_view) { return 0; }
