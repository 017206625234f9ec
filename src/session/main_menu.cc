#include "session/main_menu.h"

#include "session/door_session.h"

// Not built yet: the caller always takes a QWK download.
void MainMenu() { Session.PacketMode = 0; }
int PageHelpFile(std::string_view) { return 0; }
