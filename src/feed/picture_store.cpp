/*
 * Saves PNG pictures into one folder under numbered names, reusing numbers in a cycle, and keeps
 * only the newest it wrote. Save makes the folder, reads the list of its own numbers once, picks
 * the number after its newest, writes the bytes through a temporary file and a rename, then trims
 * the oldest own pictures and rewrites the list the same way. FOwn, oldest first, is the state
 * that LoadList, Save and StoreList share.
 */
#include "feed/picture_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/program_folder.h"

namespace tobrel {

namespace {

// Numbers wrap from 9999 back to 1, and a search for a free number gives up after this many tries.
constexpr int MaxNumber = 9999;

std::string Digits4(int number) {
    char text[8];
    // Pads to four digits: 7 gives "0007".
    std::snprintf(text, sizeof text, "%04d", number);
    return text;
}

// Writes the bytes to a new file at path (replacing an earlier one of that name).
bool WriteFile(const std::string& path, std::string_view bytes, std::string& error) {
    // O_TRUNC replaces an earlier file of that name; O_NOFOLLOW makes the open fail when the name
    // is a symbolic link; 0600 applies only to a newly created file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; a write of zero bytes counts as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // close can report a write error that write did not, so its result is checked too.
    if (::close(fd) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// Writes under a temporary name, then renames into place.
bool ReplaceFile(const std::string& folder, const std::string& name, std::string_view bytes,
                 std::string& error) {
    // Same folder as the target, so the rename stays on one file system and the target is replaced
    // in one step.
    const std::string temporary = folder + "/." + name + ".tmp";
    if (!WriteFile(temporary, bytes, error))
        return false;
    if (::rename(temporary.c_str(), (folder + "/" + name).c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + name + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool Exists(const std::string& path) {
    // lstat counts a symbolic link as taken without following it.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

TPictureStore::TPictureStore(std::string folder) : FFolder(std::move(folder)) {}

std::string TPictureStore::FileName(int number) {
    return "Img" + Digits4(number) + ".png";
}

void TPictureStore::LoadList() {
    // Set before reading, so a missing or unreadable list gives an empty FOwn and is not read
    // again on later saves.
    FLoaded = true;
    std::ifstream in(FFolder + "/" + ListName);
    for (std::string line; std::getline(in, line);) {
        // Only exact four-digit lines count; 0000 and repeated numbers are skipped, and the file's
        // order is kept as the oldest-first order.
        if (line.size() != 4 || line.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int number = std::stoi(line);
        if (number >= 1 && number <= MaxNumber &&
            std::find(FOwn.begin(), FOwn.end(), number) == FOwn.end())
            FOwn.push_back(number);
    }
}

bool TPictureStore::StoreList(std::string& error) const {
    std::string text;
    for (int number : FOwn)
        text += Digits4(number) + "\n";
    return ReplaceFile(FFolder, ListName, text, error);
}

bool TPictureStore::Save(std::string_view png, std::string& number, std::string& error) {
    try {
        CreatePrivateFolder(FFolder);
    } catch (const std::system_error& e) {
        error = "no pictures folder: " + std::string(e.what());
        return false;
    }
    if (!FLoaded)
        LoadList();
    // The number after the newest own one: 42 gives 43, 9999 gives 1, and an empty list starts at
    // 1.
    int next = FOwn.empty() ? 1 : FOwn.back() % MaxNumber + 1;
    // A number whose file is someone else's is skipped; an old one of our own is reused.
    int tries = 0;
    for (; tries < MaxNumber; ++tries, next = next % MaxNumber + 1) {
        const auto own = std::find(FOwn.begin(), FOwn.end(), next);
        // An own number is taken out here and pushed back as the newest after the write.
        if (own != FOwn.end()) {
            FOwn.erase(own);
            break;
        }
        if (!Exists(FFolder + "/" + FileName(next)))
            break;
    }
    // Reached only when all 9999 numbers are files not on the list.
    if (tries == MaxNumber) {
        error = "every picture number is taken by files the feed did not write";
        return false;
    }
    if (!ReplaceFile(FFolder, FileName(next), png, error))
        return false;
    number = Digits4(next);
    FOwn.push_back(next);
    // With Keep at 200, a 201st entry removes the oldest file and its number.
    while (FOwn.size() > static_cast<std::size_t>(Keep)) {
        ::unlink((FFolder + "/" + FileName(FOwn.front())).c_str());
        FOwn.erase(FOwn.begin());
    }
    // Cleared so that true with a non-empty error means the picture is saved but the list is not.
    error.clear();
    if (!StoreList(error))
        error = "the picture is saved, but the list of the feed's pictures is not: " + error;
    return true;
}

} // namespace tobrel
