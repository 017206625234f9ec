#pragma once

/// The door's name and version, as it shows them everywhere.
inline constexpr const char kVersionText[] = "Tessary 1.00r";
/// The version number written into DOOR.ID.
inline constexpr double kVersionNumber = 1.0;
