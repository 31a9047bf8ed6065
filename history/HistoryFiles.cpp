#include "history/HistoryFiles.h"

#include <QDateTime>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "roster/Jid.h"

namespace {

const char* const kExtension = ".sqlite";

std::string WithoutFinalSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The first of "BASE-STAMP", "BASE-STAMP-2", ... for which none of the names made from it
// with `make` exists.
template <typename Make>
std::string FreeName(const std::string& base, Make make) {
    const std::string stamp =
        QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString();
    for (int n = 1;; ++n) {
        const std::string name = base + "-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        bool taken = false;
        for (const std::string& path : make(name)) {
            taken = taken || Exists(path);
        }
        if (!taken) {
            return name;
        }
    }
}

}  // namespace

std::string HistoryFiles::DefaultFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return (data + "/kennelco-pawpalio/history/").toStdString();
}

std::string HistoryFiles::DatabaseFor(const std::string& folder, const std::string& account) {
    const QString address = QString::fromStdString(NormalizeJid(account));
    return folder + QUrl::toPercentEncoding(address, "@").toStdString() + kExtension;
}

std::vector<std::string> HistoryFiles::FilesOf(const std::string& database) {
    return {database, database + "-wal", database + "-shm"};
}

std::string HistoryFiles::Distrust(const std::string& path, bool folder) {
    struct stat info;
    if (::lstat(WithoutFinalSlash(path).c_str(), &info) != 0) {
        return {};
    }
    if (S_ISLNK(info.st_mode)) {
        return "it is a link";
    }
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        return folder ? "it is not a folder" : "it is not a plain file";
    }
    if (info.st_uid != ::geteuid()) {
        return "it belongs to another user";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "others can change it";
    }
    return {};
}

std::string HistoryFiles::SetAside(const std::string& database, const std::string& kind) {
    std::string stem = database;
    if (stem.size() > std::strlen(kExtension) &&
        stem.compare(stem.size() - std::strlen(kExtension), std::string::npos, kExtension) == 0) {
        stem.resize(stem.size() - std::strlen(kExtension));
    }
    const std::string name = FreeName(
        stem + "." + kind, [](const std::string& base) { return FilesOf(base + kExtension); });
    const std::vector<std::string> from = FilesOf(database), to = FilesOf(name + kExtension);
    if (std::rename(from[0].c_str(), to[0].c_str()) != 0) {
        return {};
    }
    // The log must follow the database, or a later open would read it into the new one;
    // where it cannot, the database goes back. The log's index holds nothing of its own.
    if (Exists(from[1]) && std::rename(from[1].c_str(), to[1].c_str()) != 0) {
        std::rename(to[0].c_str(), from[0].c_str());
        return {};
    }
    if (Exists(from[2]) && std::rename(from[2].c_str(), to[2].c_str()) != 0) {
        ::unlink(from[2].c_str());
    }
    return to[0];
}

std::string HistoryFiles::SetAsideFolder(const std::string& folder, const std::string& kind) {
    const std::string path = WithoutFinalSlash(folder);
    const std::string name = FreeName(
        path + "." + kind, [](const std::string& base) { return std::vector<std::string>{base}; });
    return std::rename(path.c_str(), name.c_str()) == 0 ? name : std::string();
}

bool HistoryFiles::MakeFolder(const std::string& folder, std::string* why) {
    const std::string path = WithoutFinalSlash(folder);
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            if (why) {
                *why = part + ": " + std::strerror(errno);
            }
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (why) {
            *why = path + ": " + std::strerror(ENOTDIR);
        }
        return false;
    }
    if (info.st_uid == ::geteuid() && (info.st_mode & 07777) != 0700) {
        ::chmod(path.c_str(), 0700);
    }
    return true;
}
