// When the door was built, as the help screen shows it (filled in at configure
// time, in a source file of its own so that nothing else rebuilds).
#pragma once

extern const char kBuildTime[];
extern const char kBuildDate[];
