/*
 * Builds a resource from the default name, a hyphen and four characters drawn from the system's
 * random generator.
 */
#include "xmpp/ClientResource.h"

#include <QRandomGenerator>

std::string NewInstallationResource() {
    static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string resource = std::string(kDefaultResource) + "-";
    for (int i = 0; i < 4; ++i) {
        resource += kCharacters[QRandomGenerator::system()->bounded(int(sizeof kCharacters - 1))];
    }
    return resource;
}
