// A small file that holds a secret (a news server's password): read only when
// no one but the door's own user can read it.
#pragma once

#include <string>
#include <string_view>

/// Reads the whole file at the DOS path into content. False, with why in
/// error, when it is missing, not a regular file, not the door user's own,
/// readable or writable by its group or others, or larger than 4 KiB.
bool ReadPrivateFile(std::string_view path, std::string& content, std::string& error);
