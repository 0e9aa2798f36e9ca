#pragma once

#include <string>
#include <string_view>

#include "link/mmf_layout.h"

namespace tobrel {

// A short list of strings in a named POSIX shared-memory block, the channel
// through which the sibling hands over its record lines.
//
// Writer mode (Server) and test mode (Test, the test block name) create the
// block with mode 0600, start it empty and remove its name when the object
// goes. Reader mode opens an existing block read-only, once, here in the
// constructor; without a block at that moment the list reads as empty for its
// whole life. A block that belongs to another user, or that others may write,
// is refused.
//
// Every operation catches its own failures and writes them to the error log
// under "TMMFileStringList.<operation>"; nothing reaches the caller. The block
// is accessed with pread/pwrite on its descriptor, so a block that another
// process shrinks or removes cannot fault this process, and a header that
// breaks the layout never makes the reader read outside the block: such a
// string reads as empty and one error-log line says so.
class TMMFileStringList {
  public:
    TMMFileStringList(bool server, bool test);
    // The same on a block of another name (tools and tests); a missing
    // leading "/" is added. An empty name leaves the list disabled.
    TMMFileStringList(bool server, bool test, std::string blockName);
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

    void Clear();   // empties the list; in reader mode only the own copy
    void Init();    // re-reads the header
    void LoadFat(); // block header -> Fat
    void SaveFat(); // Fat -> block header (writer and test mode)

    bool Enabled() const { return FEnabled; }
    // Whether a block was created or found.
    bool HasBlock() const { return FFd >= 0; }
    const TMMF_FAT& Fat() const { return FFat; }
    const std::string& BlockName() const { return FBlockName; }
    bool Server() const { return FServer; }
    bool Test() const { return FTest; }

  private:
    void MapFile(const std::string& name);
    void Destroy();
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
};

} // namespace tobrel
