#pragma once

#include <QRandomGenerator>

#include <string>

// The resource the session logs in with when its caller names none.
inline constexpr const char* kDefaultResource = "pawpalio";

// A resource for one installation: "pawpalio-" and four random letters or digits. Chosen
// once and kept, it lets two copies of the program share an account without taking the
// connection from each other. Header only, like all the application sees of the session.
inline std::string NewInstallationResource() {
    static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string resource = std::string(kDefaultResource) + "-";
    for (int i = 0; i < 4; ++i) {
        resource += kCharacters[QRandomGenerator::system()->bounded(int(sizeof kCharacters - 1))];
    }
    return resource;
}
