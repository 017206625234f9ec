// The main menu and the help pager.
#pragma once

#include <string_view>

/// Loops until a download kind is chosen (PacketMode set); Q ends the run.
void MainMenu();

/// Shows a text file a screenful at a time; 0, or the error number of a failed read.
int PageHelpFile(std::string_view path);
