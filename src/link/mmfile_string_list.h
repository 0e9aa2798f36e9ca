#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "link/mmf_layout.h"

namespace tobrel {

// The path of the block in a runtime folder: <folder>/<MMFBlockName>, or the
// test name in test mode. Empty when the folder is empty.
std::string MMFBlockPath(const std::string& runtimeFolder, bool test);

// A short list of strings in the shared block, the channel through which the
// sibling hands over its record lines. The block is a regular file of 32768
// bytes in the runtime folder, private to the user and the session.
//
// Writer mode (Server) and test mode (Test, the test block name) create the
// file with mode 0600, start it empty (a file of their own left behind by a
// writer that crashed is reused and cleared) and remove it when the object
// goes. Reader mode opens an existing file read-only, without following a
// symbolic link, in the constructor and again whenever LookAgain finds
// another file at the path; without a block the list reads as empty. A file
// that is not a regular file, belongs to another user, or that group or
// others may write is refused: one error-log line, and no link.
//
// Every operation catches its own failures and writes them to the error log
// under "TMMFileStringList.<operation>"; nothing reaches the caller. The block
// is accessed with pread/pwrite on its descriptor (the same pages that a
// writer mapping the file shares), so a block that another process shrinks or
// removes cannot fault this process, and a header that breaks the layout never
// makes the reader read outside the block: such a string reads as empty and
// one error-log line says so.
class TMMFileStringList {
  public:
    // The block in the runtime folder (RuntimeFolder()); without a runtime
    // folder the list stays disabled.
    TMMFileStringList(bool server, bool test);
    // The same on a block at an explicit path (the program with its own
    // runtime folder, tools and tests). An empty path leaves the list disabled.
    TMMFileStringList(bool server, bool test, std::string blockPath);
    ~TMMFileStringList(); // Destroy
    TMMFileStringList(const TMMFileStringList&) = delete;
    TMMFileStringList& operator=(const TMMFileStringList&) = delete;

    // Appends a string (writer and test mode only). An empty text, a full list
    // (31 strings) or a text that would run past the block adds nothing.
    void Add(std::string_view utf8Text);
    void AddUtf16(std::u16string_view text);

    // String Index, or empty. Re-reads the header first.
    std::string GetString(int index);
    std::u16string GetStringUtf16(int index);

    // 0 when not enabled; otherwise re-reads the header. A count outside
    // 0..31 in the block is taken as the nearest of 0 and 31 (and logged).
    int Count();

    // Reader mode: looks at the block's path again (one lstat). When no block
    // is open, or the file there is another one than the open block (another
    // device or inode: a sibling started late, or restarted), the old block
    // is dropped and the new file opened with every check and its header
    // loaded. No file there drops the old block too: its writer has ended. A
    // file that fails the checks is refused with one error-log line, and not
    // tried again until something else takes its place.
    enum TBlockLook {
        blSame,    // the block open before is still the one at the path
        blNew,     // a block was opened now
        blMissing, // no file at the path: no block
        blRefused, // a file is there that may not be read: no block
    };
    TBlockLook LookAgain();

    void Clear();   // empties the list; in reader mode only the own copy
    void Init();    // re-reads the header
    void LoadFat(); // block header -> Fat
    void SaveFat(); // Fat -> block header (writer and test mode)

    bool Enabled() const { return FEnabled; }
    // Whether a block was created or found.
    bool HasBlock() const { return FFd >= 0; }
    const TMMF_FAT& Fat() const { return FFat; }
    // The block's file path.
    const std::string& BlockName() const { return FBlockName; }
    bool Server() const { return FServer; }
    bool Test() const { return FTest; }

  private:
    void MapFile(const std::string& path);
    int OpenForWriter(const std::string& path);
    int OpenForReader(const std::string& path);
    void Destroy();
    void DropBlock(); // reader: forgets the open block and its header
    bool Writable() const { return FServer || FTest; }
    int CheckedCount(); // header count taken into 0..31, logged when outside
    // Logs a broken-layout finding once, until the header reads clean again.
    void ReportLayoutProblem(const char* label, const std::string& text);

    int FFd = -1;
    TMMF_FAT FFat;
    int FSize = MMFBlockSize;
    bool FEnabled = false;
    bool FServer = false;
    bool FTest = false;
    std::string FBlockName;
    std::string FLastProblem;
    dev_t FDevice = 0; // the open file: the writer removes only that one,
    ino_t FInode = 0;  // the reader tells a new block from it
    // The reader's last refused file, as lstat saw it, so that it is logged once.
    struct TFileSeen {
        dev_t Device = 0;
        ino_t Inode = 0;
        mode_t Mode = 0;
        uid_t Owner = 0;
        bool operator==(const TFileSeen&) const = default;
    };
    std::optional<TFileSeen> FRefused;
};

} // namespace tobrel
