/*
 * Keeps a short list of UTF-16 strings in a fixed-size block file that one writer process appends
 * to and reader processes poll. The constructor resolves the path, and MapFile either opens and
 * clears the block (writer, test) or hands off to LookAgain (reader), which reopens whenever a
 * different file appears at the path. All access goes through pread and pwrite on the descriptor.
 * LoadFat re-reads the header before each count or string read, and Add writes a string's bytes
 * before the header that counts it. Failures are logged and turned into empty results, and a
 * repeated layout finding is logged once through FLastProblem.
 */
#include "link/mmfile_string_list.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/log_files.h"
#include "common/text_encoding.h"
#include "link/runtime_folder.h"

namespace tobrel {

namespace {

// Captures errno when called, so it must be built before any other call can change errno.
std::system_error SystemError(const std::string& what) {
    return std::system_error(errno, std::generic_category(), what);
}

// Reads length bytes at offset; false when the block ends before that.
bool ReadBlock(int fd, std::int64_t offset, unsigned char* buffer, std::size_t length) {
    std::size_t done = 0;
    // Short reads resume at the next offset, EINTR retries, and a read of 0 means the file ended
    // early.
    while (done < length) {
        ssize_t got = ::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw SystemError("pread");
        }
        if (got == 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Repeats pwrite until every byte is written, retrying on EINTR and throwing on other errors;
// unlike reading, there is no end-of-file case.
void WriteBlock(int fd, std::int64_t offset, const unsigned char* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        ssize_t put = ::pwrite(fd, data + done, length - done, static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw SystemError("pwrite");
        }
        done += static_cast<std::size_t>(put);
    }
}

// Leaves fd at -1, so a second call or a later fd >= 0 test sees it closed.
void CloseQuietly(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// What any block file must be before it is used: a regular file of this user.
void CheckBlockFile(const struct stat& info, const std::string& path) {
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error("the block " + path + " is not a regular file");
    if (info.st_uid != ::geteuid())
        throw std::runtime_error("the block " + path + " belongs to another user");
}

// A new block appears at its name whole: it is made at its size under a
// spare name and linked into place, so that a reader starting meanwhile never
// finds it shorter than its header. -1 when a file came to the name
// meanwhile, or the folder takes no links: the caller opens the name itself.
int CreateWhole(const std::string& path, off_t size) {
    // The pid keeps concurrent writers off one spare name; a stale spare of this pid is removed
    // first so that O_EXCL can succeed.
    const std::string spare = path + ".new." + std::to_string(::getpid());
    ::unlink(spare.c_str());
    int fd = ::open(spare.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // link fails when another file reached the path first; in every case the spare name is
    // removed, so a placed block exists only under path.
    const bool placed = ::ftruncate(fd, size) == 0 && ::link(spare.c_str(), path.c_str()) == 0;
    ::unlink(spare.c_str());
    if (!placed)
        CloseQuietly(fd);
    return fd;
}

} // namespace

// With folder /run/user/1000 and test false, the result is /run/user/1000/ followed by
// MMFBlockName.
std::string MMFBlockPath(const std::string& runtimeFolder, bool test) {
    if (runtimeFolder.empty())
        return {};
    return runtimeFolder + "/" + (test ? MMFTestBlockName : MMFBlockName);
}

TMMFileStringList::TMMFileStringList(bool server, bool test)
    : TMMFileStringList(server, test, MMFBlockPath(RuntimeFolder().value_or(""), test)) {}

TMMFileStringList::TMMFileStringList(bool server, bool test, std::string blockPath)
    : FServer(server), FTest(test) {
    // FSize is the size each block is made to and the bound for every offset check below.
    FSize = MMFBlockSize;
    FEnabled = false;
    MapFile(blockPath);
}

TMMFileStringList::~TMMFileStringList() {
    Destroy();
}

int TMMFileStringList::OpenForWriter(const std::string& path) {
    // A file left by a writer that crashed is this user's own: it is taken
    // over and cleared. A link is never followed, so no other file is cut.
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Only a missing file tries CreateWhole; if that returns -1, or the first open failed for
    // another reason, the O_CREAT open below is the last attempt.
    if (fd < 0 && errno == ENOENT)
        fd = CreateWhole(path, FSize);
    if (fd < 0)
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    // ELOOP here is O_NOFOLLOW meeting a symbolic link at the path.
    if (fd < 0)
        throw SystemError(errno == ELOOP ? "the block " + path + " is a symbolic link"
                                         : "open " + path);
    try {
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            throw SystemError("fstat " + path);
        CheckBlockFile(info, path);
        // Any group or other bit is removed by forcing 0600; a file without such bits keeps its
        // mode.
        if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)
            throw SystemError("fchmod " + path);
        // A leftover of another length is cut or grown to exactly FSize, so offset checks against
        // FSize match the file.
        if (info.st_size != FSize && ::ftruncate(fd, FSize) != 0)
            throw SystemError("ftruncate " + path);
        // Recorded so that Destroy removes only this file and no later one at the same path.
        FDevice = info.st_dev;
        FInode = info.st_ino;
    } catch (...) {
        CloseQuietly(fd);
        throw;
    }
    return fd;
}

int TMMFileStringList::OpenForReader(const std::string& path) {
    // O_NONBLOCK: a FIFO put in the block's place must not hold the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return -1;
        throw SystemError(errno == ELOOP ? "the block " + path + " is a symbolic link"
                                         : "open " + path);
    }
    try {
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            throw SystemError("fstat " + path);
        CheckBlockFile(info, path);
        // Readers refuse rather than repair: any group or other write bit fails the open.
        if ((info.st_mode & 022) != 0)
            throw std::runtime_error("the block " + path + " may be written by group or others");
        FDevice = info.st_dev;
        FInode = info.st_ino;
    } catch (...) {
        CloseQuietly(fd);
        throw;
    }
    return fd;
}

void TMMFileStringList::MapFile(const std::string& path) {
    if (path.empty())
        return;
    FBlockName = path;
    // Readers never create the block: LookAgain opens one if it exists, and otherwise leaves the
    // list enabled but empty.
    if (!Writable()) {
        LookAgain();
        return;
    }
    try {
        FFd = OpenForWriter(path);
        // FEnabled becomes true only once the block is open, so that Clear below writes an empty
        // header; on failure the writer stays disabled.
        FEnabled = true;
    } catch (const std::exception& e) {
        WriteErrorLog("TMMFileStringList.MapFile", e.what());
        return;
    }
    Clear();
}

// With the descriptor closed and the header zeroed, HasBlock is false and Count reads 0 until
// another block is opened.
void TMMFileStringList::DropBlock() {
    CloseQuietly(FFd);
    FFat = TMMF_FAT{};
    FDevice = 0;
    FInode = 0;
}

TMMFileStringList::TBlockLook TMMFileStringList::LookAgain() {
    // Writers never re-look at the path: they report only whether their own block is open.
    if (Writable() || FBlockName.empty())
        return FFd >= 0 ? blSame : blMissing;
    struct stat seen {};
    if (::lstat(FBlockName.c_str(), &seen) != 0) {
        const int error = errno;
        DropBlock();
        FRefused.reset();
        if (error == ENOENT) {
            // No block yet, or its writer has ended and removed it.
            FEnabled = true;
            return blMissing;
        }
        // Any other lstat error disables the list; the text goes through ReportLayoutProblem, so
        // an error that repeats on every poll is logged once.
        FEnabled = false;
        ReportLayoutProblem("TMMFileStringList.MapFile",
                            std::system_error(error, std::generic_category(), "lstat " + FBlockName)
                                .what());
        return blRefused;
    }
    // The same device and inode as the open descriptor mean the file is unchanged, so nothing is
    // reopened or reread.
    if (FFd >= 0 && seen.st_dev == FDevice && seen.st_ino == FInode)
        return blSame;
    const TFileSeen file{seen.st_dev, seen.st_ino, seen.st_mode, seen.st_uid};
    DropBlock();
    // Mode and owner are part of the comparison, so a refused file whose mode or owner changes is
    // tried again.
    if (FRefused == file) {
        FEnabled = false;
        return blRefused;
    }
    try {
        FFd = OpenForReader(FBlockName);
    } catch (const std::exception& e) {
        FRefused = file;
        FEnabled = false;
        WriteErrorLog("TMMFileStringList.MapFile", e.what());
        return blRefused;
    }
    FRefused.reset();
    FEnabled = true;
    if (FFd < 0)
        return blMissing; // removed between the two looks
    // A new block starts with no remembered finding, so its own layout problems are logged even
    // when they repeat the old block's text.
    FLastProblem.clear();
    LoadFat();
    return blNew;
}

void TMMFileStringList::Destroy() {
    try {
        if (FFd >= 0) {
            CloseQuietly(FFd);
            // Readers only close; they never remove the writer's file.
            if (!Writable())
                return;
            // Only the file this writer created or took over: a file that
            // another writer has put there since stays.
            struct stat info {};
            if (::lstat(FBlockName.c_str(), &info) != 0) {
                if (errno == ENOENT)
                    return;
                throw SystemError("lstat " + FBlockName);
            }
            // ENOENT from unlink is accepted, covering a file removed between the lstat and the
            // unlink.
            if (info.st_dev == FDevice && info.st_ino == FInode &&
                ::unlink(FBlockName.c_str()) != 0 && errno != ENOENT)
                throw SystemError("unlink " + FBlockName);
        }
    } catch (const std::exception& e) {
        WriteErrorLog("TMMFileStringList.Destroy", e.what());
    }
}

void TMMFileStringList::ReportLayoutProblem(const char* label, const std::string& text) {
    // For example, the same out-of-range count text on every poll logs one line; a different text,
    // or a clean read that clears FLastProblem, lets the next finding log again.
    if (text == FLastProblem)
        return;
    FLastProblem = text;
    WriteErrorLog(label, text);
}

void TMMFileStringList::LoadFat() {
    if (!FEnabled || FFd < 0)
        return;
    try {
        unsigned char bytes[MMFHeaderSize];
        // A short block leaves FFat as last loaded, so the previous header's counts and offsets
        // stay in use.
        if (!ReadBlock(FFd, 0, bytes, sizeof bytes)) {
            ReportLayoutProblem("TMMFileStringList.LoadFat",
                                "the block " + FBlockName + " is shorter than its header");
            return;
        }
        FFat = DecodeFat(bytes);
    } catch (const std::exception& e) {
        WriteErrorLog("TMMFileStringList.LoadFat", e.what());
    }
}

void TMMFileStringList::SaveFat() {
    if (!FEnabled)
        return;
    try {
        // Slot 0 is set to start right after the header, even in a reader's own copy that is never
        // written out.
        FFat.StartAdr[0] = MMFHeaderSize;
        if (!Writable() || FFd < 0)
            return; // a reader cannot write the block
        unsigned char bytes[MMFHeaderSize];
        EncodeFat(FFat, bytes);
        WriteBlock(FFd, 0, bytes, sizeof bytes);
    } catch (const std::exception& e) {
        WriteErrorLog("TMMFileStringList.SaveFat", e.what());
    }
}

int TMMFileStringList::CheckedCount() {
    const int count = FFat.Count;
    if (count >= 0 && count <= MMFMaxStrings)
        return count;
    ReportLayoutProblem("TMMFileStringList.Count",
                        "the header of " + FBlockName + " counts " + std::to_string(count) +
                            " strings, outside 0.." + std::to_string(MMFMaxStrings));
    // For example, a header count of 40 gives 31 and -2 gives 0, while the raw value stays in FFat
    // for comparison by callers.
    return count < 0 ? 0 : MMFMaxStrings;
}

int TMMFileStringList::Count() {
    if (!FEnabled)
        return 0;
    LoadFat();
    const int count = CheckedCount();
    // FLastProblem is cleared only when the raw count was in range, so a clean header lets the
    // next finding be logged.
    if (count == FFat.Count)
        FLastProblem.clear();
    return count;
}

void TMMFileStringList::Init() {
    LoadFat();
}

void TMMFileStringList::Clear() {
    if (!FEnabled)
        return;
    try {
        FFat = TMMF_FAT{};
        FFat.StartAdr[0] = MMFHeaderSize;
        SaveFat();
    } catch (const std::exception& e) {
        WriteErrorLog("TMMFileStringList.Clear", e.what());
    }
}

void TMMFileStringList::Add(std::string_view utf8Text) {
    if (utf8Text.empty())
        return;
    std::u16string text;
    try {
        text = Utf8ToUtf16(utf8Text);
    } catch (const std::exception& e) {
        WriteErrorLog("TMMFileStringList.Add", e.what());
        return;
    }
    AddUtf16(text);
}

void TMMFileStringList::AddUtf16(std::u16string_view text) {
    if (!FEnabled || text.empty() || !Writable())
        return;
    // At 31 strings the list is full, since slots 0 to 30 are the only ones written.
    if (FFat.Count >= MMFMaxStrings)
        return; // full; the caller learns it from Count
    // Restored on any failure below, so a failed append leaves FFat as it was.
    const TMMF_FAT saved = FFat;
    try {
        if (FFd < 0)
            return;
        const int slot = FFat.Count;
        if (slot < 0)
            throw std::runtime_error("the list's own header counts " + std::to_string(slot));
        FFat.StartAdr[0] = MMFHeaderSize;
        // For example, in an empty list a 2-unit string has start 260 and length 4; afterwards
        // Size[0] is 4, StartAdr[1] is 264 and Count is 1.
        const std::int64_t start = FFat.StartAdr[slot];
        const std::int64_t length = 2 * static_cast<std::int64_t>(text.size());
        // Checked in 64 bits so that an int32 offset plus the byte length cannot wrap before the
        // comparison with FSize.
        if (start < MMFHeaderSize || start + length > FSize)
            throw std::runtime_error("a string of " + std::to_string(text.size()) +
                                     " code units at offset " + std::to_string(start) +
                                     " would run past the end of the block");
        std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Each code unit is stored low byte first, matching the UTF-16LE decoding in
            // GetStringUtf16.
            bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
        }
        // The string's bytes reach the block before the header that counts them.
        WriteBlock(FFd, start, bytes.data(), bytes.size());
        FFat.Size[slot] = static_cast<std::int32_t>(length);
        // Slot 30 is the last one written, so it sets no start for slot 31.
        if (slot < MMFMaxStrings - 1)
            FFat.StartAdr[slot + 1] = static_cast<std::int32_t>(start + length);
        FFat.Count = slot + 1;
        unsigned char header[MMFHeaderSize];
        EncodeFat(FFat, header);
        WriteBlock(FFd, 0, header, sizeof header);
    } catch (const std::exception& e) {
        FFat = saved;
        WriteErrorLog("TMMFileStringList.Add", e.what());
    }
}

std::u16string TMMFileStringList::GetStringUtf16(int index) {
    std::u16string result;
    if (!FEnabled)
        return result;
    try {
        // The header is reread on every call, so strings added since the last call are visible.
        LoadFat();
        if (FFd < 0)
            return result;
        const int count = CheckedCount();
        if (index < 0 || index >= count)
            return result;
        const std::int64_t start = FFat.StartAdr[index];
        const std::int64_t length = FFat.Size[index];
        // An odd size cannot hold whole 2-byte code units; together with the offset bounds, this
        // keeps the read inside the block.
        if (length < 0 || length % 2 != 0 || start < MMFHeaderSize || start + length > FSize) {
            ReportLayoutProblem("TMMFileStringList.GetString",
                                "string " + std::to_string(index) + " of " + FBlockName +
                                    " breaks the layout (offset " + std::to_string(start) +
                                    ", size " + std::to_string(length) + "); read as empty");
            return result;
        }
        // The remembered finding is cleared only when the count was also in range.
        if (count == FFat.Count)
            FLastProblem.clear();
        if (length == 0)
            return result;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
        // Another process may have shortened the file after the header was read; a short read
        // yields an empty string.
        if (!ReadBlock(FFd, start, bytes.data(), bytes.size())) {
            ReportLayoutProblem("TMMFileStringList.GetString",
                                "the block " + FBlockName + " ends before string " +
                                    std::to_string(index) + "; read as empty");
            return result;
        }
        result.resize(bytes.size() / 2);
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    } catch (const std::exception& e) {
        WriteErrorLog("TMMFileStringList.GetString", e.what());
        // Partial text is discarded on error, so callers get either a whole string or an empty
        // one.
        result.clear();
    }
    return result;
}

std::string TMMFileStringList::GetString(int index) {
    std::u16string text = GetStringUtf16(index);
    // Empty covers both an empty string and every failure in GetStringUtf16; no conversion is
    // attempted then.
    if (text.empty())
        return {};
    try {
        return Utf16ToUtf8(text);
    } catch (const std::exception& e) {
        WriteErrorLog("TMMFileStringList.GetString", e.what());
        return {};
    }
}

} // namespace tobrel
