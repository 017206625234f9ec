// Code page 437 to plain ASCII for everything a reply hands over in Waffle's form.
#pragma once

#include <cstdint>

/// The nearest plain ASCII character to an IBM PC character.
uint8_t IbmToAscii(uint8_t byte);
