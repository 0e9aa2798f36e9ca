#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <thread>

#include "link/link_socket.h"
#include "link_test_support.h"

namespace tobrel::test {
namespace {

class LinkSocketTest : public ::testing::Test {
  protected:
    std::vector<TLinkMessage> Receive(TLinkSocket& socket, int waitMs = 2000) {
        std::vector<TLinkMessage> got;
        while (socket.WaitReadable(waitMs)) {
            socket.HandlePendingDatagrams([&](const TLinkMessage& m) { got.push_back(m); });
            waitMs = 50;
        }
        return got;
    }
    bool Send(const std::string& path, const TLinkMessage& message) {
        std::string error;
        const bool ok = Sender.Send(path, message, error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    static bool Exists(const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0;
    }

    TLogFolder Logs;
    TTempFolder Runtime;
    std::string Path = Runtime.File(LinkSocketName);
    TLinkSender Sender;
};

TEST(LinkProtocolTest, MessageIsThreeLittleEndian64BitNumbers) {
    const TLinkMessage message{WM_LINK_POPUP, 0x0102030405060708ull, 1ull << 63};
    const auto bytes = EncodeLinkMessage(message);
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[1], 0x04);
    EXPECT_EQ(bytes[8], 0x08);
    EXPECT_EQ(bytes[15], 0x01);
    EXPECT_EQ(bytes[23], 0x80);
    EXPECT_EQ(DecodeLinkMessage(bytes.data(), bytes.size()), message);
    for (std::size_t size : {0u, 23u, 25u})
        EXPECT_FALSE(DecodeLinkMessage(bytes.data(), size)) << size;
}

TEST_F(LinkSocketTest, MessagesArriveInOrderWithTheirParameters) {
    TLinkSocket socket;
    ASSERT_TRUE(socket.Open(Path));
    std::vector<TLinkMessage> sent = {{WM_LINK_AREACODE, 350, 0},
                                      {WM_LINK_POPUP, (14u << 16) | 18u, 7},
                                      {WM_LINK_DATA, ~0ull, 1ull << 63},
                                      {0x442, 1, 2}};
    for (const auto& m : sent)
        Send(Path, m);
    EXPECT_EQ(Receive(socket), sent);
    EXPECT_EQ(socket.HandlePendingDatagrams([](const TLinkMessage&) {}), 0);
}

TEST_F(LinkSocketTest, DatagramsOfAnyOtherSizeAreDroppedAndLogged) {
    TLinkSocket socket;
    ASSERT_TRUE(socket.Open(Path));
    std::vector<unsigned char> big(4096, 0x3F);
    std::string error;
    for (std::size_t size : {0u, 23u, 25u, 4096u})
        ASSERT_TRUE(Sender.SendRaw(Path, big.data(), size, error)) << error;
    Send(Path, {WM_LINK_SHOW, 0, 0});
    EXPECT_EQ(Receive(socket), (std::vector<TLinkMessage>{{WM_LINK_SHOW, 0, 0}}));
    const std::string log = Logs.ErrorLog();
    for (const char* size : {" 0 bytes", " 23 bytes", " 25 bytes", " 4096 bytes"})
        EXPECT_NE(log.find(size), std::string::npos) << size << "\n" << log;
}

TEST_F(LinkSocketTest, HandlesAtMostTheGivenNumberPerCall) {
    TLinkSocket socket;
    ASSERT_TRUE(socket.Open(Path));
    for (int i = 0; i < 5; ++i)
        Send(Path, {WM_LINK_DATA, static_cast<std::uint64_t>(i), 0});
    int handled = 0;
    auto count = [&](const TLinkMessage&) { ++handled; };
    EXPECT_EQ(socket.HandlePendingDatagrams(count, 3), 3);
    EXPECT_EQ(socket.HandlePendingDatagrams(count, 3), 2);
    EXPECT_EQ(handled, 5);
}

TEST_F(LinkSocketTest, ASecondInstanceTakesThePathOverAndOnlyTheOwnerRemovesIt) {
    TLinkSocket first;
    ASSERT_TRUE(first.Open(Path));
    TLinkSocket second;
    ASSERT_TRUE(second.Open(Path));
    Send(Path, {WM_LINK_SHOW, 0, 0});
    EXPECT_EQ(Receive(second).size(), 1u);
    EXPECT_FALSE(first.WaitReadable(0));

    first.Close(); // no longer its path
    EXPECT_TRUE(Exists(Path));
    Send(Path, {WM_LINK_SHOW, 0, 0});
    EXPECT_EQ(Receive(second).size(), 1u);
    second.Close();
    EXPECT_FALSE(Exists(Path));
    EXPECT_FALSE(Exists(Path + "." + std::to_string(::getpid())));
}

TEST_F(LinkSocketTest, StaleSocketIsTakenOverOtherFilesAreNot) {
    {
        const int stale = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, Path.c_str());
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(stale); // a crashed instance leaves its path behind
    }
    TLinkSocket socket;
    ASSERT_TRUE(socket.Open(Path));
    Send(Path, {WM_LINK_INIT, 0, 0});
    EXPECT_EQ(Receive(socket).size(), 1u);
    socket.Close();

    WriteWholeFile(Path, "not a socket");
    EXPECT_FALSE(socket.Open(Path));
    EXPECT_EQ(ReadWholeFile(Path), "not a socket");
    EXPECT_NE(Logs.ErrorLog().find("-TLinkSocket.Open:"), std::string::npos);
    EXPECT_FALSE(socket.Open(Runtime.File(std::string(120, 'p'))));
}

TEST_F(LinkSocketTest, AttachedDescriptorsAreClosed) {
    TLinkSocket socket;
    ASSERT_TRUE(socket.Open(Path));
    auto openDescriptors = [] {
        int count = 0;
        DIR* dir = ::opendir("/proc/self/fd");
        while (::readdir(dir) != nullptr)
            ++count;
        ::closedir(dir);
        return count;
    };
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const int before = openDescriptors();

    const int sender = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, Path.c_str());
    const auto bytes = EncodeLinkMessage({WM_LINK_SHOW, 0, 0});
    iovec part{const_cast<unsigned char*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(2 * sizeof(int));
    std::memcpy(CMSG_DATA(header), pipeEnds, 2 * sizeof(int));
    ASSERT_EQ(::sendmsg(sender, &message, 0), static_cast<ssize_t>(bytes.size()));
    ::close(sender);

    EXPECT_EQ(Receive(socket).size(), 1u);
    EXPECT_EQ(openDescriptors(), before);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(LinkSocketTest, MessagesFromAnotherUserAreDropped) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "sending as another user needs root";
    // Let the other user reach the socket at all, so the check is what stops it.
    ASSERT_EQ(::chmod(Runtime.Path().c_str(), 0755), 0);
    TLinkSocket socket;
    ASSERT_TRUE(socket.Open(Path));
    ASSERT_EQ(::chmod(Path.c_str(), 0777), 0);

    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresuid(65534, 65534, 65534) != 0)
            ::_exit(3);
        TLinkSender other;
        std::string error;
        ::_exit(other.Send(Path, {WM_LINK_CLOSE, 0, 0}, error) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    Send(Path, {WM_LINK_SHOW, 0, 0});
    EXPECT_EQ(Receive(socket), (std::vector<TLinkMessage>{{WM_LINK_SHOW, 0, 0}}));
    EXPECT_NE(Logs.ErrorLog().find("from user id 65534"), std::string::npos);
}

TEST_F(LinkSocketTest, SenderReportsAMissingReceiver) {
    std::string error;
    EXPECT_FALSE(Sender.Send(Path, {WM_LINK_DATA, 0, 0}, error));
    EXPECT_NE(error.find(Path), std::string::npos);
}

} // namespace
} // namespace tobrel::test
