/*
 * Keeps a settings file in memory as preamble lines plus a list of sections, each a list of lines
 * with a lower-case index to the first key of each name. Load reads the raw bytes, DecodeIniBytes
 * splits and decodes them, and Parse builds the sections and indexes. Reads go through FindKey,
 * writes edit or append lines and set FModified, and removals call Reindex because line positions
 * shift. UpdateFile gets the encoded file from Bytes, which reuses the bytes of untouched lines
 * and may switch a CP932 file to UTF-8, then writes it and records those bytes for ChangedOnDisk.
 */
#include "settings/ini_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <sys/stat.h>

#include "common/log_files.h"
#include "common/text_encoding.h"
#include "common/atomic_file.h"

namespace tobrel {

namespace {

constexpr const char* kLoadLabel = "TIniFile.Load";

// Whitespace and control characters at both ends go, as INI readers do.
std::string_view Trim(std::string_view s) {
    // The cast keeps UTF-8 and CP932 bytes at or above 0x80 from counting as blanks, so only bytes
    // up to the space, 0x20, are removed.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Reads a whole regular file; false with a reason otherwise.
bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& problem,
                     bool& missing) {
    missing = false;
    struct stat info {};
    // stat first tells a missing file (ENOENT, reported only through missing, with no problem
    // text) from one that exists but cannot be read, which the caller treats differently.
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            missing = true;
            return false;
        }
        problem = path + " cannot be examined: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = path + " is not a regular file";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        problem = path + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    // st_size only sizes the reservation; the loop below, reading until fread returns nothing,
    // decides how much is read.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    // errno is saved before fclose, which may change it.
    const int error = errno;
    std::fclose(f);
    if (failed) {
        problem = path + " cannot be read: " + std::strerror(error);
        return false;
    }
    return true;
}

} // namespace

bool ParseIniInteger(std::string_view text, int& value) {
    // A size above 2 requires at least one digit after "0x". from_chars in base 16 accepts no sign
    // and no second prefix, so "0x-1" is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned long long v = 0;
        const char* first = text.data() + 2;
        const char* last = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(first, last, v, 16);
        if (ec != std::errc() || ptr != last || v > 0xFFFFFFFFULL)
            return false;
        // Going through unsigned int lets all 32 bits through: "0xFFFFFFFF" gives -1 and
        // "0x7FFFFFFF" gives 2147483647.
        value = static_cast<int>(static_cast<unsigned int>(v));
        return true;
    }
    // Decimal values outside int's range are refused rather than cut down.
    long long v = 0;
    if (!TryStrToInt(text, v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(v);
    return true;
}

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) { Load(); }

void TIniFile::Load() {
    std::string bytes;
    bool missing = false;
    if (!ReadRegularFile(FFileName, bytes, FLoadProblem, missing)) {
        // A missing file leaves the object writable and marked new. Any other failure blocks
        // UpdateFile, so the unread file is not replaced by defaults.
        FNew = missing;
        if (!missing) {
            FMayWrite = false;
            WriteErrorLog(kLoadLabel, FLoadProblem +
                                          "; the settings start from their defaults and the "
                                          "file is not written at exit");
        }
        return;
    }
    // Kept for ChangedOnDisk to compare against.
    FDiskBytes = bytes;
    const TDecodedText decoded = DecodeIniBytes(bytes);
    FEncoding = FReadEncoding = decoded.Encoding;
    if (decoded.OddByte)
        WriteErrorLog(kLoadLabel, FFileName + " is " + EncodingName(FEncoding) +
                                      " but has an odd number of bytes; the last byte is "
                                      "dropped");
    std::size_t damaged = 0;
    std::size_t firstDamaged = 0;
    for (std::size_t i = 0; i < decoded.Lines.size(); ++i)
        if (decoded.Lines[i].Damaged && damaged++ == 0)
            firstDamaged = i + 1;
    if (damaged > 0)
        WriteErrorLog(kLoadLabel, FFileName + ": " + std::to_string(damaged) +
                                      " line(s) hold bytes that are not valid " +
                                      EncodingName(FEncoding) + " (first: line " +
                                      std::to_string(firstDamaged) +
                                      "); they are read as U+FFFD and kept as they are");
    Parse(decoded);
}

void TIniFile::Parse(const TDecodedText& decoded) {
    std::string duplicateSection;
    std::string duplicateKey;
    std::size_t duplicates = 0;
    for (const TRawLine& raw : decoded.Lines) {
        const std::string_view text = Trim(raw.Text);
        if (text.empty())
            continue; // empty lines are not kept; writing puts one after each section
        // The fields in order: the bytes, the text, not changed, damaged as read, not a key, no
        // key, no value.
        TLine line{raw.Bytes, raw.Text, false, raw.Damaged, false, {}, {}};
        // "[ Misskey ]" gives the section name "Misskey", and "[]" gives an empty name.
        if (text.front() == '[' && text.back() == ']' && text.size() >= 2) {
            TSection section;
            section.Name = std::string(Trim(text.substr(1, text.size() - 2)));
            section.Header = std::move(line);
            // emplace keeps an existing entry, so the index points at the first section of a name,
            // while later ones stay in FSections and are written back.
            const auto [it, added] =
                FSectionIndex.emplace(AsciiLower(section.Name), FSections.size());
            if (!added && duplicates++ == 0)
                duplicateSection = section.Name;
            FSections.push_back(std::move(section));
            continue;
        }
        // Lines before any header are never keys; they are only written back.
        if (FSections.empty()) {
            FPreamble.push_back(std::move(line));
            continue;
        }
        TSection& section = FSections.back();
        const std::size_t equals = text.find('=');
        // A line starting with ";" stays a comment even with "=" inside. "RunFeed = 1" gives the
        // key "RunFeed" and the value "1", and a line without "=" stays a plain line.
        if (equals != std::string_view::npos && text.front() != ';') {
            line.IsKey = true;
            line.Key = std::string(Trim(text.substr(0, equals)));
            line.Value = std::string(Trim(text.substr(equals + 1)));
            const auto [it, added] =
                section.KeyIndex.emplace(AsciiLower(line.Key), section.Lines.size());
            if (!added && duplicates++ == 0)
                duplicateKey = section.Name + "/" + line.Key;
        }
        section.Lines.push_back(std::move(line));
    }
    // One log line covers all duplicates, naming only the first duplicate section and the first
    // duplicate key.
    if (duplicates > 0)
        WriteErrorLog(kLoadLabel,
                      FFileName + ": " + std::to_string(duplicates) +
                          " duplicate section(s) or key(s)" +
                          (duplicateSection.empty() ? "" : ", section [" + duplicateSection + "]") +
                          (duplicateKey.empty() ? "" : ", key " + duplicateKey) +
                          "; the first one counts and all are kept");
}

// Both names are matched in lower case. The returned pointer points into FSections, so it is valid
// only until a write or removal changes those vectors.
const TIniFile::TLine* TIniFile::FindKey(std::string_view section, std::string_view key) const {
    const auto s = FSectionIndex.find(AsciiLower(section));
    if (s == FSectionIndex.end())
        return nullptr;
    const TSection& found = FSections[s->second];
    const auto k = found.KeyIndex.find(AsciiLower(key));
    return k == found.KeyIndex.end() ? nullptr : &found.Lines[k->second];
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FSectionIndex.count(AsciiLower(section)) != 0;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindKey(section, key) != nullptr;
}

std::vector<std::string> TIniFile::SectionNames() const {
    std::vector<std::string> names;
    // A section is listed only when the index points at it, so for "[A]" followed by "[a]" only
    // "A" is returned.
    for (std::size_t i = 0; i < FSections.size(); ++i)
        if (FSectionIndex.at(AsciiLower(FSections[i].Name)) == i)
            names.push_back(FSections[i].Name);
    return names;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    const TLine* line = FindKey(section, key);
    // A key with an empty value returns "" rather than the default.
    return std::string(line != nullptr ? std::string_view(line->Value) : defaultValue);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key,
                          int defaultValue) const {
    const TLine* line = FindKey(section, key);
    int value = 0;
    if (line == nullptr || !ParseIniInteger(line->Value, value))
        return defaultValue;
    return value;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    // The default goes in as 1 or 0, so an unparsable value such as "yes" yields the given
    // default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
    // All checks come before any change, so a throw leaves the object as it was.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        throw std::invalid_argument("a settings name or value cannot hold a line break (key " +
                                    std::string(key) + ")");
    if (key.find('=') != std::string_view::npos)
        throw std::invalid_argument("a settings key cannot hold \"=\" (" + std::string(key) + ")");

    const std::string sectionName(Trim(section));
    auto s = FSectionIndex.find(AsciiLower(sectionName));
    if (s == FSectionIndex.end()) {
        TSection added;
        added.Name = sectionName;
        // The new header has no Bytes; Changed makes EncodeLine encode its Text instead.
        added.Header.Text = "[" + sectionName + "]";
        added.Header.Changed = true;
        s = FSectionIndex.emplace(AsciiLower(sectionName), FSections.size()).first;
        FSections.push_back(std::move(added));
    }
    TSection& target = FSections[s->second];
    const std::string keyName(Trim(key));
    // The line's text keeps value as given, while Value holds it trimmed for comparisons and
    // reads.
    const std::string text = keyName + "=" + std::string(value);
    const auto k = target.KeyIndex.find(AsciiLower(keyName));
    if (k != target.KeyIndex.end()) {
        // Only the indexed, first line of the key is replaced; later duplicates stay as they are.
        TLine& line = target.Lines[k->second];
        if (line.Value == Trim(value))
            return; // same value: the line keeps its bytes
        line.Text = text;
        line.Changed = true;
        // The new text is real, so the line no longer needs its old bytes kept.
        line.Damaged = false;
        line.Key = keyName;
        line.Value = std::string(Trim(value));
        FModified = true;
        return;
    }
    TLine line;
    line.Text = text;
    line.Changed = true;
    line.IsKey = true;
    line.Key = keyName;
    line.Value = std::string(Trim(value));
    target.KeyIndex.emplace(AsciiLower(keyName), target.Lines.size());
    target.Lines.push_back(std::move(line));
    FModified = true;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    const std::string name = AsciiLower(Trim(section));
    const std::string keyName = AsciiLower(Trim(key));
    for (TSection& found : FSections) {
        if (AsciiLower(found.Name) != name)
            continue;
        const auto gone = std::erase_if(found.Lines, [&keyName](const TLine& line) {
            return line.IsKey && AsciiLower(line.Key) == keyName;
        });
        // FModified stays set once set; a call that removes nothing leaves it as it was.
        FModified = FModified || gone > 0;
    }
    // Removed lines shift the positions the indexes hold, so they are rebuilt even when nothing
    // went.
    Reindex();
}

void TIniFile::EraseSection(std::string_view section) {
    const std::string name = AsciiLower(Trim(section));
    const auto gone = std::erase_if(
        FSections, [&name](const TSection& found) { return AsciiLower(found.Name) == name; });
    FModified = FModified || gone > 0;
    Reindex();
}

void TIniFile::Reindex() {
    FSectionIndex.clear();
    for (std::size_t i = 0; i < FSections.size(); ++i) {
        TSection& section = FSections[i];
        // emplace keeps the first entry of each name, matching the rule Parse follows.
        FSectionIndex.emplace(AsciiLower(section.Name), i);
        section.KeyIndex.clear();
        for (std::size_t k = 0; k < section.Lines.size(); ++k)
            if (section.Lines[k].IsKey)
                section.KeyIndex.emplace(AsciiLower(section.Lines[k].Key), k);
    }
}

std::string TIniFile::EncodeLine(const TLine& line, TIniEncoding encoding, bool& lossy) const {
    // A line not written to keeps its bytes; so does a damaged one, whose
    // text is only a stand-in for bytes that could not be read.
    if (!line.Changed && (encoding == FReadEncoding || line.Damaged))
        return line.Bytes;
    // Unchanged lines reach this point only when the encoding differs from the one read, as after
    // a switch to UTF-8, and they are then encoded from their Text.
    return EncodeIniLine(line.Text, encoding, lossy);
}

std::string TIniFile::EncodeAll(TIniEncoding encoding, bool& lossy) const {
    const std::string lineBreak = LineBreak(encoding);
    std::string out = ByteOrderMark(encoding);
    // lossy collects over every line, so one unfit character marks the whole output.
    for (const TLine& line : FPreamble)
        out += EncodeLine(line, encoding, lossy) + lineBreak;
    for (const TSection& section : FSections) {
        out += EncodeLine(section.Header, encoding, lossy) + lineBreak;
        for (const TLine& line : section.Lines)
            out += EncodeLine(line, encoding, lossy) + lineBreak;
        // A blank line follows every section, the last one included; the preamble gets none.
        out += lineBreak;
    }
    return out;
}

std::string TIniFile::Bytes(TIniEncoding& encoding) const {
    encoding = FEncoding;
    bool lossy = false;
    std::string out = EncodeAll(encoding, lossy);
    // Only CP932 can be lossy here. The second pass re-encodes every undamaged line in UTF-8,
    // since FReadEncoding no longer matches.
    if (lossy && encoding == TIniEncoding::Cp932) {
        // "?" in place of a character would lose what the user typed.
        encoding = TIniEncoding::Utf8Bom;
        lossy = false;
        out = EncodeAll(encoding, lossy);
    }
    if (encoding == TIniEncoding::Cp932 && StartsWithByteOrderMark(out)) {
        // Empty lines are not written, so a line that followed one at the top
        // can come first, and its bytes may look like a byte-order mark. The
        // file would then be read back in another encoding: an empty first
        // line keeps it CP932.
        out.insert(0, LineBreak(encoding));
    }
    // After the insert, the bytes start with 0D 0A, which no mark begins with.
    return out;
}

std::string TIniFile::ToBytes() const {
    // Bytes may change its argument, so a copy is passed and FEncoding stays as it is.
    TIniEncoding encoding = FEncoding;
    return Bytes(encoding);
}

void TIniFile::UpdateFile() {
    // Load sets FMayWrite to false when the path existed but could not be read; nothing is written
    // then.
    if (!FMayWrite)
        throw std::runtime_error(FLoadProblem + "; it was not read at start and is left as it is");
    TIniEncoding encoding = FEncoding;
    const std::string bytes = Bytes(encoding);
    WriteFileAtomically(FFileName, bytes, 0600);
    // Recording the written bytes lets ChangedOnDisk tell this write apart from another program's.
    FDiskBytes = bytes;
    FModified = false;
    if (encoding != FEncoding) {
        // From here on Bytes starts from UTF-8, so the file stays UTF-8 even once its text would
        // fit CP932 again.
        FEncoding = encoding;
        WriteInfoLog("TIniFile.UpdateFile",
                     FFileName + " holds characters that CP932 has no place for; it is now "
                                 "written as UTF-8 with a byte-order mark");
    }
}

// A fresh object replaces every member, so FModified, FMayWrite, FNew and the load problem are
// decided anew from the file.
void TIniFile::Reload() {
    *this = TIniFile(FFileName);
}

bool TIniFile::ChangedOnDisk() const {
    std::string bytes;
    std::string problem;
    bool missing = false;
    // A file that is missing or cannot be read counts as unchanged.
    if (!ReadRegularFile(FFileName, bytes, problem, missing))
        return false;
    return bytes != FDiskBytes;
}

} // namespace tobrel
