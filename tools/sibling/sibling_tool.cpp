#include "sibling_tool.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include <csignal>

#include "common/program_folder.h"
#include "link/link_protocol.h"

namespace tobrel {

namespace {

// Splits at any whitespace and drops empty words. Numeric commands and picture use these words;
// add and post take the rest of the line as typed.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string TrimLeft(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

} // namespace

// A leading sign or space is rejected here because strtoull would accept it, and it would turn
// "-1" into the largest value. Only a leading 0x selects base 16, so "010" is ten. Example:
// "0x43E" gives 1086; "12a" fails because end stops at 'a'; a value beyond 64 bits fails through
// ERANGE.
bool ParseNumber(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return false;
    // Requiring more than two characters leaves a bare "0x" in base 10, where it fails at the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // errno is cleared first so that an old value is not taken for an overflow.
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return false;
    value = parsed;
    return true;
}

const char* TSiblingTool::HelpText() {
    return R"(Usage: tobrel-sibling [options] [command ...]

A stand-in for the sibling receiver: it creates the shared block as its
writer, appends record lines, and sends the six messages to Tobrel's socket.
The block is a file in the runtime folder ($XDG_RUNTIME_DIR, or
/tmp/tobrel-<uid> without it): <runtime folder>/8C841548-1936-4281-BA7E-23093C290879.
It lives as long as this process runs and is removed when it ends.

Options:
  --test          use the test block name 8F3A16AF-C1A5-4F20-A910-AFA779FEA3C0
  --block PATH    use the block file PATH instead; a PATH without "/" is a
                  name in the runtime folder (for tests)
  --socket PATH   send to PATH instead of <runtime folder>/TobrelForSenvik.sock
  --file FILE     read commands from FILE, one a line ("-": standard input)
  --pictures DIR  put the pictures into DIR (default: for an installed
                  tobrel-sibling $XDG_DATA_HOME/tobrel/UpImages, otherwise
                  UpImages beside the tobrel built with it)
  --help          show this text

Each argument after the options is one command. Without commands and
without --file, commands are read from standard input, one a line, until
it ends. A failed command is reported and the next one runs; the exit
status is 1 when any command failed, 2 for wrong options.

Commands:
  add LINE        append LINE (the rest of the line, as it is) to the block
  post LINE       add LINE, then send data
  clear           empty the list (send init before adding again)
  list            print the strings in the block, one a line
  show            send WM_LINK_SHOW     (0x43E): show the options window
  data            send WM_LINK_DATA     (0x43F): new lines are waiting
  close           send WM_LINK_CLOSE    (0x440): end the program
  areacode N      send WM_LINK_AREACODE (0x441) with WPARAM N
  init            send WM_LINK_INIT     (0x443): the list was cleared
  popup MAG SHINDO FLAGS
                  send WM_LINK_POPUP    (0x444) with WPARAM SHINDO*65536+MAG
                  and LPARAM FLAGS (1 warning only, 2 magnitude test on,
                  4 intensity test on); thresholds in half steps (10 = 5.0)
  send NUMBER [WPARAM [LPARAM]]
                  send any message number with its parameters
  picture N FILE  copy the PNG file FILE into the pictures folder as
                  ImgN.png, the picture a record with picture number N names
  sleep MS        wait MS milliseconds
  wait            keep the block until interrupted (Ctrl+C)
  quit            stop reading commands
  # ...           a comment; empty lines are skipped too
Numbers are decimal or hexadecimal with 0x.
)";
}

TSiblingTool::TSiblingTool(std::unique_ptr<TMMFileStringList> list, std::string socketPath,
                           std::ostream& out, std::ostream& err)
    : FList(std::move(list)), FSocketPath(std::move(socketPath)), FOut(out), FErr(err) {}

bool TSiblingTool::Fail(const std::string& text) {
    FErr << "tobrel-sibling: " << text << std::endl;
    return false;
}

// An empty socket path makes every send command fail before the sender is used.
bool TSiblingTool::Send(std::uint64_t msg, std::uint64_t wParam, std::uint64_t lParam) {
    if (FSocketPath.empty())
        return Fail("no socket to send to");
    std::string error;
    if (!FSender.Send(FSocketPath, TLinkMessage{msg, wParam, lParam}, error))
        return Fail(error);
    return true;
}

// Whether the line was added is judged by whether Count grew. If it did not, either the list has
// reached MMFMaxStrings or the text had no room in the block.
bool TSiblingTool::AddLine(const std::string& text) {
    if (text.empty())
        return Fail("add: an empty line is not added");
    const int before = FList->Count();
    FList->Add(text);
    if (FList->Count() == before)
        return Fail(before >= MMFMaxStrings
                        ? "add: the list is full (31 strings); clear and init first"
                        : "add: the line was not added (it does not fit into the block)");
    return true;
}

// Expects exactly a number made only of digits and a source file, so the number cannot add path
// parts to the target name. Example: "picture 7 a.png" copies to <folder>/Img7.png.part and then
// renames that file to Img7.png.
bool TSiblingTool::CopyPicture(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return Fail("picture: expected a number and a file");
    const std::string& number = args[0];
    if (number.find_first_not_of("0123456789") != std::string::npos)
        return Fail("picture: the number has digits only: " + number);
    if (FPicturesFolder.empty())
        return Fail("picture: no pictures folder (give --pictures)");
    namespace fs = std::filesystem;
    const std::string target = FPicturesFolder + "/Img" + number + ".png";
    const std::string partial = target + ".part";
    try {
        // An exception from any of these steps is caught below, and the partial copy is then
        // removed with the overload that does not throw.
        CreatePrivateFolder(FPicturesFolder);
        // Copied beside it, then renamed: Tobrel never sees half a picture.
        fs::copy_file(args[1], partial, fs::copy_options::overwrite_existing);
        fs::rename(partial, target);
    } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove(partial, ec);
        return Fail(std::string("picture: ") + e.what());
    }
    FOut << target << std::endl;
    return true;
}

// A trailing CR is dropped so command files with Windows line ends work, and leading blanks are
// trimmed. The command word ends at the first space or tab. rest keeps everything after that one
// separator untouched, so "add  x" adds " x" with its extra space.
bool TSiblingTool::Execute(const std::string& rawLine) {
    std::string line = rawLine;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    line = TrimLeft(line);
    if (line.empty() || line[0] == '#')
        return true;
    const auto space = line.find_first_of(" \t");
    const std::string command = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    const std::vector<std::string> args = Words(rest);

    std::vector<std::uint64_t> numbers;
    // Checks the number of arguments, then parses each one in order into numbers and fails on the
    // first that is not a number. Example: "send 0x43F" yields {1087}, which send pads to {1087,
    // 0, 0}.
    auto needNumbers = [&](std::size_t least, std::size_t most) {
        if (args.size() < least || args.size() > most)
            return Fail(command + ": expected " + std::to_string(least) +
                        (least == most ? "" : " to " + std::to_string(most)) + " numbers");
        for (const auto& arg : args) {
            std::uint64_t value;
            if (!ParseNumber(arg, value))
                return Fail(command + ": not a number: " + arg);
            numbers.push_back(value);
        }
        return true;
    };

    if (command == "add")
        return AddLine(rest);
    if (command == "post")
        return AddLine(rest) && Send(WM_LINK_DATA, 0, 0);
    if (command == "clear") {
        FList->Clear();
        return true;
    }
    if (command == "list") {
        const int count = FList->Count();
        for (int i = 0; i < count; ++i)
            FOut << FList->GetString(i) << '\n';
        FOut.flush();
        return true;
    }
    if (command == "show")
        return Send(WM_LINK_SHOW, 0, 0);
    if (command == "data")
        return Send(WM_LINK_DATA, 0, 0);
    if (command == "close")
        return Send(WM_LINK_CLOSE, 0, 0);
    if (command == "init")
        return Send(WM_LINK_INIT, 0, 0);
    if (command == "areacode")
        return needNumbers(1, 1) && Send(WM_LINK_AREACODE, numbers[0], 0);
    if (command == "popup") {
        if (!needNumbers(3, 3))
            return false;
        // Both thresholds must fit in 16 bits to stay within their halves of WPARAM. Example:
        // "popup 10 8 1" sends WPARAM 8*65536+10 = 524298 and LPARAM 1.
        if (numbers[0] > 0xFFFF || numbers[1] > 0xFFFF)
            return Fail("popup: thresholds run from 0 to 65535");
        return Send(WM_LINK_POPUP, (numbers[1] << 16) | numbers[0], numbers[2]);
    }
    if (command == "send") {
        if (!needNumbers(1, 3))
            return false;
        numbers.resize(3, 0);
        return Send(numbers[0], numbers[1], numbers[2]);
    }
    if (command == "picture")
        return CopyPicture(args);
    if (command == "sleep") {
        if (!needNumbers(1, 1))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(numbers[0]));
        return true;
    }
    // The three signals are blocked before sigwait, so Ctrl+C returns from sigwait here instead of
    // running the handler main installed. The tool then ends normally through Finished.
    if (command == "wait") {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        int received = 0;
        sigwait(&signals, &received);
        FFinished = true;
        return true;
    }
    if (command == "quit") {
        FFinished = true;
        return true;
    }
    return Fail("unknown command: " + command + " (see --help)");
}

} // namespace tobrel
