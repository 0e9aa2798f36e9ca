#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "link/link_socket.h"
#include "link/mmfile_string_list.h"

namespace tobrel {

// The stand-in sibling: owns the shared block as its writer and sends
// messages to the program's socket. Each command is one line of text.
class TSiblingTool {
  public:
    TSiblingTool(std::unique_ptr<TMMFileStringList> list, std::string socketPath, std::ostream& out,
                 std::ostream& err);

    // Where "picture" puts the pictures (Img<n>.png).
    void SetPicturesFolder(std::string folder) { FPicturesFolder = std::move(folder); }

    // Runs one command line; false when it failed (the reason went to err).
    // Empty lines and lines starting with "#" do nothing.
    bool Execute(const std::string& line);
    // True after "quit".
    bool Finished() const { return FFinished; }

    static const char* HelpText();

  private:
    bool Send(std::uint64_t msg, std::uint64_t wParam, std::uint64_t lParam);
    bool AddLine(const std::string& text);
    bool Fail(const std::string& text);
    bool CopyPicture(const std::vector<std::string>& args);

    std::unique_ptr<TMMFileStringList> FList;
    std::string FSocketPath;
    std::string FPicturesFolder;
    TLinkSender FSender;
    std::ostream& FOut;
    std::ostream& FErr;
    bool FFinished = false;
};

// An unsigned 64-bit number in decimal or with "0x" in hexadecimal, the whole text.
bool ParseNumber(const std::string& text, std::uint64_t& value);

} // namespace tobrel
