#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// The feed's pictures in the pictures folder Tobrel reads: Img<nnnn>.png,
// the number counting 0001 to 9999 and then from 0001 again. Each picture is
// written under a temporary name and renamed into place, so Tobrel never
// sees half a file. The store keeps the newest Keep pictures it wrote and
// deletes older ones; it knows its own by a small list in the folder
// (.tobrel-feed-pictures, one number a line, oldest first) and never
// touches another Img file: a number taken by a file not on its list is
// skipped.
class TPictureStore {
  public:
    static constexpr int Keep = 200;
    static constexpr const char* ListName = ".tobrel-feed-pictures";

    explicit TPictureStore(std::string folder);

    // Saves the PNG bytes as the next picture; its number ("0001") comes
    // back in number. False with the reason in error when the folder cannot
    // be made or the file cannot be written; nothing is left behind then.
    bool Save(std::string_view png, std::string& number, std::string& error);

    const std::string& Folder() const { return FFolder; }
    static std::string FileName(int number); // "Img0001.png"

  private:
    void LoadList();
    bool StoreList(std::string& error) const;

    std::string FFolder;
    bool FLoaded = false;
    std::vector<int> FOwn; // oldest first
};

} // namespace tobrel
