#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "settings/ini_encoding.h"

namespace tobrel {

// The settings file held in memory: loaded once, read and written by section
// and key (both without regard to ASCII letter case), and written back whole
// by UpdateFile.
//
// What the user put into the file stays: comments, unknown keys and
// sections, lines without "=", and the exact bytes of every line that is not
// written to. A key written again replaces its line in place, a new key goes
// to the end of its section, a new section to the end of the file. Empty lines
// are not kept; each section is followed by one when written. Lines end with
// CR LF. Where a section or key appears twice, the first one counts.
class TIniFile {
public:
    // Reads fileName now. A missing file gives an empty object, written as a
    // new CP932 file. A path that exists but cannot be read as a regular file
    // (a folder, no permission) also gives an empty object, but one that will
    // not write over that path. Problems go to the error log, label
    // "TIniFile.Load"; nothing here throws for the file's content.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return FFileName; }
    // The encoding the file is written in: the one it was read in, until a
    // write holds a character that CP932 has no place for (see UpdateFile).
    TIniEncoding Encoding() const { return FEncoding; }
    // True when a write changed a value since the file was loaded or last
    // written by UpdateFile.
    bool Modified() const { return FModified; }
    // Why the file could not be read; empty when it was read or did not exist.
    const std::string& LoadProblem() const { return FLoadProblem; }
    // True when no file was there to read: the object will create it.
    bool IsNew() const { return FNew; }

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // The sections' names as the file writes them, in file order, each once.
    std::vector<std::string> SectionNames() const;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Decimal, or hexadecimal after "0x"; anything else gives the default.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // Read as an integer; anything but 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Names and values are single lines: a line break in any of them, or "="
    // in a key, throws std::invalid_argument and changes nothing.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Takes a key (every line of that name) or a whole section (every one of
    // that name) out of the file; nothing happens when there is none.
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    // The whole file as UpdateFile writes it.
    std::string ToBytes() const;
    // Writes the object to its file atomically, mode 0600. Throws
    // std::exception with a readable message when it cannot. A CP932 file
    // whose text CP932 cannot hold (a warning sign, an emoji) is written, from
    // then on, as UTF-8 with a byte-order mark instead of losing characters;
    // one info-log line says so. A text that fits stays CP932.
    void UpdateFile();

    // Reads the file anew, dropping what was written to the object since.
    void Reload();
    // True when the file's bytes are no longer those last read or written
    // here: another program wrote it meanwhile.
    bool ChangedOnDisk() const;

private:
    struct TLine {
        std::string Bytes; // as read, in the file's encoding; used while !Changed
        std::string Text;  // UTF-8
        bool Changed = false;
        bool Damaged = false; // bytes not valid in the encoding read: kept as they are
        bool IsKey = false;
        std::string Key;   // trimmed, for key lines
        std::string Value; // trimmed, for key lines
    };
    struct TSection {
        std::string Name;
        TLine Header;
        std::vector<TLine> Lines;
        std::unordered_map<std::string, std::size_t> KeyIndex; // lower-case key -> first line
    };

    void Load();
    void Parse(const TDecodedText& decoded);
    const TLine* FindKey(std::string_view section, std::string_view key) const;
    // Builds the indexes again after lines or sections went.
    void Reindex();
    std::string EncodeLine(const TLine& line, TIniEncoding encoding, bool& lossy) const;
    std::string EncodeAll(TIniEncoding encoding, bool& lossy) const;
    // The file's bytes and the encoding they are in: FEncoding, or UTF-8 with
    // a mark where CP932 cannot hold the text.
    std::string Bytes(TIniEncoding& encoding) const;

    std::string FFileName;
    std::string FDiskBytes; // as last read or written
    TIniEncoding FEncoding = TIniEncoding::Cp932;
    TIniEncoding FReadEncoding = TIniEncoding::Cp932; // of the Bytes of lines read
    std::string FLoadProblem;
    bool FModified = false;
    bool FMayWrite = true;
    bool FNew = false;
    std::vector<TLine> FPreamble; // lines before the first section
    std::vector<TSection> FSections;
    std::unordered_map<std::string, std::size_t> FSectionIndex; // lower-case name -> first section
};

// The integer rule of the settings file: decimal with an optional sign, or
// "0x" and up to 32 bits of hexadecimal; false for anything else.
bool ParseIniInteger(std::string_view text, int& value);

} // namespace tobrel
