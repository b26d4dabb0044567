// The Linux calls under the event sinks on their own: a socket name too long
// for an address, the FIFO told apart from a
// file, a full queue answered at once, and a memory file passed whole.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "os/os.h"
#include "os/os_posix_io.h"
#include "support/fake_sys.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

TEST(PosixIo, SocketsAndFiles) {
  const fs::path dir = fs::path(tempDir());
  const std::string tooLong = "/" + std::string(sizeof(sockaddr_un{}.sun_path), 'x');
  errno = 0;
  EXPECT_EQ(posixDatagramConnect(tooLong.c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(posixDatagramConnect((dir / "nobody.sock").c_str()), -1);

  bool fifo = true;
  int fd = posixAppendOpen((dir / "events.log").c_str(), &fifo);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(fifo);
  EXPECT_EQ(posixWriteNow(fd, "ab\n", 3, fifo), 0);
  posixCloseFd(fd);
  EXPECT_EQ(fs::file_size(dir / "events.log"), 3u);
  ASSERT_EQ(::mkfifo((dir / "events.fifo").c_str(), 0600), 0);
  int reader = ::open((dir / "events.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  fd = posixAppendOpen((dir / "events.fifo").c_str(), &fifo);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fifo);
  ::close(reader);
  EXPECT_EQ(posixWriteNow(fd, "x", 1, fifo), EPIPE);  // and no SIGPIPE, or the test would end here
  posixCloseFd(fd);

  // A receiver that never reads: the queue fills and the send says so at once.
  const std::string path = (dir / "r.sock").string();
  int r = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(r, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  fd = posixDatagramConnect(path.c_str());
  ASSERT_GE(fd, 0);
  int e = 0;
  for (int i = 0; i < 100000 && e == 0; ++i) e = posixSendNow(fd, "event", 5);
  EXPECT_TRUE(e == EAGAIN || e == ENOBUFS) << e;
  EXPECT_FALSE(posixWaitWritable(fd, 1));
  char drain[16];
  while (::recv(r, drain, sizeof drain, MSG_DONTWAIT) > 0) {}

  // Too large for a datagram: passed as a memory file the receiver reads whole.
  const std::string big(300000, 'm');
  EXPECT_EQ(posixSendAsMemoryFile(fd, big.data(), big.size()), 0);
  char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ASSERT_GE(::recvmsg(r, &msg, 0), 0);
  cmsghdr *c = CMSG_FIRSTHDR(&msg);
  ASSERT_NE(c, nullptr);
  int mfd;
  std::memcpy(&mfd, CMSG_DATA(c), sizeof mfd);
  struct stat st;
  ASSERT_EQ(::fstat(mfd, &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), big.size());
  ::close(mfd);
  posixCloseFd(fd);
  ::close(r);
  fs::remove_all(dir);
}

TEST(PosixIo, ProcessIdIsAskedAgainInAChild) {
  EXPECT_EQ(posixProcessId(), static_cast<int>(::getpid()));
  pid_t child = ::fork();
  if (child == 0) _exit(posixProcessId() == static_cast<int>(::getpid()) ? 0 : 1);
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace kvx::test
#endif
