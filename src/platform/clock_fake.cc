// The fakes are header-only; this unit keeps them in the test build.
#include "platform/clock_fake.h"
#include "platform/console_fake.h"
