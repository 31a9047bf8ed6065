#pragma once

#include <string>

// Shipped images, user-made packages and Memory Sticks mix letter cases ("open-r/mw/conf"
// beside "OPEN-R/MW/CONF"). Returns the path with every component that does not exist
// under its exact name replaced by an existing entry of the same name in another letter
// case (the first in name order when there are several). Components from the first one
// that exists in no case on are kept as given, so the result also names where a new file
// would go. A final "/" is kept.
std::string ResolveCaseInsensitive(const std::string& path);
