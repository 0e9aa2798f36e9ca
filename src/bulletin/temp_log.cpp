/*
 * Appends timestamped entries to Temp.log and keeps the file UTF-8 with a byte-order mark.
 * OutputTempLog takes one of three paths. A missing file is created holding the mark and the
 * entry. A file that starts with the mark, or any entry that is pure ASCII, is simply appended.
 * Otherwise the whole file is read, converted from CP932 unless it already reads as UTF-8, and
 * rewritten behind the mark through Replace. Append and Replace turn open and write failures into
 * std::system_error.
 */
#include "bulletin/temp_log.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/program_folder.h"
#include "common/text_encoding.h"

namespace tobrel {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool IsValidUtf8(std::string_view text) {
    std::u16string wide = Utf8ToUtf16(text);
    // Text counts as UTF-8 only when going to UTF-16 and back gives the same bytes and no U+FFFD
    // appears in between.
    return Utf16ToUtf8(wide) == text && wide.find(u'\uFFFD') == std::u16string::npos;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    // A failed stream may leave errno at 0; EIO is used then, so the error code is never 0.
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(),
                            what + " " + path);
}

void Append(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out)
        Fail("cannot open", path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out)
        Fail("cannot write", path);
}

// Replaces the file by one holding bytes: written beside it, then renamed, so
// the entries already in it are never half gone.
void Replace(const std::string& path, std::string_view bytes) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            Fail("cannot open", temporary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out)
            Fail("cannot write", temporary);
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        // A failed rename leaves the old file as it was, and the leftover ".new" is removed.
        std::filesystem::remove(temporary, ec);
        throw std::system_error(ec, "cannot replace " + path);
    }
}

} // namespace

void OutputTempLog(const std::string& text, const std::string& folder, const TClock& clock) {
    const std::string path =
        (folder.empty() ? ProgramFolders().UseLogFolder() : folder) + "/Temp.log";
    const std::string entry = FormatDateTime(clock()) + "-" + text;

    std::error_code ec;
    // An error while checking counts as no file, so that path writes the mark and the entry.
    const bool exists = std::filesystem::exists(path, ec);
    if (!exists) {
        std::string bytes(Bom);
        bytes += entry;
        Append(path, bytes);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot read", path);
    char head[3] = {};
    in.read(head, 3);
    // A file shorter than 3 bytes counts as one without the mark.
    if (in.gcount() == 3 && std::string_view(head, 3) == Bom) {
        in.close();
        Append(path, entry);
        return;
    }
    // ASCII bytes read alike in CP932 and UTF-8, so the unmarked file needs no conversion yet.
    if (IsAscii(entry)) {
        in.close();
        Append(path, entry);
        return;
    }
    // A file without the mark: convert what it holds (text from an older
    // writer in the ANSI code page, unless it already reads as UTF-8) and put
    // the mark in front.
    in.clear();
    // Reading the head of a short file sets eofbit and failbit; the clear() above lets this seek
    // back to the start succeed.
    in.seekg(0);
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::string bytes(Bom);
    bytes += IsValidUtf8(old) ? old : Cp932ToUtf8(old);
    bytes += entry;
    Replace(path, bytes);
}

} // namespace tobrel
