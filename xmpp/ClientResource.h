#pragma once

#include <string>

// The resource the session logs in with when its caller names none.
inline constexpr const char* kDefaultResource = "pawpalio";

// A resource for one installation: "pawpalio-" and four random letters or digits. Chosen
// once and kept, it lets two copies of the program share an account without taking the
// connection from each other.
std::string NewInstallationResource();
