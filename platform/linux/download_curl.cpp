// The download of an address to a file on the libcurl half: a request of this layer like any
// other, its body written to a temporary file that takes the target's name only when whole.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/inet.h"
#include "platform/inet_download.h"
#include "platform/inet_testing.h"
#include "platform/linux/curl_text.h"
#include "platform/temporary_names.h"

namespace pagewick::platform {

namespace {

constexpr int32_t kDownloadPiece = 256 * 1024;
std::atomic<uint32_t> testLowSpeedWindow{0};
std::atomic<bool> namedTemporariesForTesting{false};

std::string FolderOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
}

// Whether fd, which holds the lock, is still the file of that name in the folder (dirFd, or the
// working folder): a sweep may have removed it before the lock was taken.
bool StillNamed(int fd, int dirFd, const char* name) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
         fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

// Removes from folder the named temporaries that no download holds any more (one killed
// mid-download left it). A download holds a lock on its temporary for as long as it runs, so
// one whose lock can be taken is abandoned, whatever process its name gives: the number may
// belong to another PID namespace, another machine sharing the folder, or a process that took
// the number since. Those still locked stay, this process's own included; so does anything that
// is not a regular file or cannot be opened and locked.
void RemoveAbandonedTemporaries(const std::string& folder) {
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return;
  while (const dirent* entry = readdir(directory)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    const int fd = openat(dirfd(directory), entry->d_name,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNamed(fd, dirfd(directory), entry->d_name)) {
      unlinkat(dirfd(directory), entry->d_name, 0);
    }
    close(fd);
  }
  closedir(directory);
}

// Takes the lock that shows a temporary in use; false when another holds it. True also where the
// file system has no locks: then no sweep can take one either, and none removes the file.
bool HoldTemporary(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK && errno != EINTR;
}

// Flushes a folder, so that a name just given there lasts. Best effort: the file itself is in
// place by then, and some file systems cannot flush a folder.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The body's file while it arrives. Where the file system allows it, the file has no name
// (O_TMPFILE) and gets one only when it is put in place, so a kill at any moment leaves nothing;
// elsewhere it is ".pagewick-<pid>-<n>.part" beside the target, removed again unless it is put
// in place. From its opening to its end the file is locked (flock, through a second descriptor
// that outlives the first), so that no other download's sweep takes it for abandoned.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) : folder_(FolderOf(target)) {
    RemoveAbandonedTemporaries(folder_);
    // Naming the file later goes through /proc/self/fd, so without /proc it gets a name at once.
    if (!namedTemporariesForTesting.load() && access("/proc/self/fd", X_OK) == 0) {
      fd_ = open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (fd_ >= 0) HoldTemporary(fd_);  // no one else can open it to lock it first
    }
    if (fd_ < 0) {
      fd_ = WithFreshName([](const std::string& path) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        if (HoldTemporary(fd) && StillNamed(fd, AT_FDCWD, path.c_str())) return fd;
        // A sweep took it for abandoned before the lock was in place, and removes it.
        close(fd);
        errno = EEXIST;  // the next name
        return -1;
      });
    }
    if (fd_ >= 0) holder_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (holder_ < 0 && fd_ >= 0) {
      close(std::exchange(fd_, -1));
      if (named_) unlink(path_.c_str());
      named_ = false;
    }
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (named_ && !kept_) unlink(path_.c_str());
    if (holder_ >= 0) close(holder_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool opened() const { return fd_ >= 0; }

  bool Write(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // The one step from a whole body to a saved file, durably: the file's bytes reach the disk
  // before it has a name (fdatasync), then it is named beside the target, closed and renamed over
  // the target in one move, and the folder is flushed. So the target is either the old file or
  // the whole new one, even after a crash or a power cut.
  bool PutInPlace(const std::string& target) {
    if (fdatasync(fd_) != 0) return false;
    if (!named_) {
      const std::string handle = "/proc/self/fd/" + std::to_string(fd_);
      const int linked = WithFreshName([&](const std::string& path) {
        return linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
      });
      if (linked != 0) return false;
    }
    // The lock stays through the holder until the file has the target's name.
    const int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) return false;
    if (rename(path_.c_str(), target.c_str()) != 0) return false;
    kept_ = true;
    SyncFolder(folder_);
    return true;
  }

 private:
  // Gives the file a fresh name ".pagewick-<pid>-<n>.part" in the folder through make(path),
  // which gives 0 or more on success and -1 on failure (errno EEXIST tries the next n); the
  // result of the successful make, or -1.
  template <typename Make>
  int WithFreshName(Make make) {
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path =
          folder_ + "/" + TemporaryName(static_cast<uint32_t>(getpid()), counter.fetch_add(1));
      const int result = make(path);
      if (result >= 0) {
        path_ = path;
        named_ = true;
        return result;
      }
      if (errno != EEXIST) break;
    }
    return -1;
  }

  std::string folder_;
  std::string path_;
  int fd_ = -1;
  int holder_ = -1;  // the same open file as fd_, holding its lock
  bool named_ = false;
  bool kept_ = false;
};

// Whether a body of received bytes is the whole of what the answer announced: never an empty
// one, and not one shorter than its Content-Length, however large the number (curl itself lets a
// length past 2^63 go and reads to the end of the connection). Without a Content-Length, or
// with a body in chunked transfer coding alone (where curl checks the chunks), the end of the
// transfer ends the body.
bool BodyIsWhole(const std::string& headers, const std::optional<std::string>& contentLength,
                 int64_t received) {
  if (received <= 0) return false;
  std::optional<std::string> codings;
  ForEachLine(headers, [&](std::string_view line) {
    if (!StartsWithIgnoringAsciiCase(line, "Transfer-Encoding:")) return;
    codings = (codings ? *codings + ", " : std::string()) + std::string(line.substr(18));
  });
  // (The request refuses any other transfer coding before a byte of the body is handed out.)
  if ((codings && IsChunkedAlone(*codings)) || !contentLength) return true;
  std::string_view digits = *contentLength;
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  for (const char c : digits) {
    if (c < '0' || c > '9') return true;  // no number: nothing was announced
  }
  const std::string got = std::to_string(received);
  return digits.size() < got.size() || (digits.size() == got.size() && digits <= got);
}

}  // namespace

int32_t DownloadAndReplaceFile(std::string_view address, const std::string& filePath,
                               std::string_view userAgent, uint32_t lowSpeedBytes,
                               uint32_t lowSpeedWindowMs) {
  const std::optional<UrlParts> parts = CrackUrl(address);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
    return kDownloadInvalidAddress;
  }
  if (filePath.empty() || HasZeroByte(filePath) || filePath.back() == '/') {
    return kDownloadCannotSave;
  }
  TemporaryFile file(filePath);
  if (!file.opened()) return kDownloadCannotSave;

  auto root = InternetRoot::Open(userAgent, InternetAccess::kPreconfigured);
  if (!root) return kDownloadCannotConnect;
  auto connection =
      InternetConnection::Open(*root, parts->host, parts->port, parts->user, parts->password);
  if (!connection) return kDownloadInvalidAddress;
  const std::string path = parts->path.substr(0, parts->path.find('#'));
  const uint32_t flags = kFlagReload | (parts->scheme == "https" ? kFlagSecure : 0);
  auto request = InternetRequest::Open(*connection, "GET", path, "HTTP/1.1", flags);
  if (!request) return kDownloadInvalidAddress;
  request->SetDeadline(0);
  const uint32_t window = testLowSpeedWindow.load();
  request->SetLowSpeedLimit(lowSpeedBytes, window != 0 ? window : lowSpeedWindowMs);
  request->SetDecoding(true);
  if (!request->Send("Accept: */*\r\nAccept-Encoding: gzip, deflate\r\n", {})) {
    return request->Cancelled() ? kDownloadCancelled : kDownloadCannotConnect;
  }
  const int32_t status = request->StatusCode();
  if (status < 200 || status > 299) return kDownloadHttpError;

  std::vector<char> piece(kDownloadPiece);
  int64_t written = 0;
  for (;;) {
    const int32_t n = request->Read(piece.data(), kDownloadPiece);
    if (n < 0) return request->Cancelled() ? kDownloadCancelled : kDownloadBroken;
    if (n == 0) break;
    if (!file.Write(piece.data(), static_cast<size_t>(n))) return kDownloadCannotSave;
    written += n;
  }
  // The announced length counts the bytes as they came, before decoding.
  if (written == 0 || !BodyIsWhole(request->RawHeaders().value_or(""), request->ContentLength(),
                                   request->BodyBytesReceived())) {
    return kDownloadBroken;
  }
  return file.PutInPlace(filePath) ? kDownloadSaved : kDownloadCannotSave;
}

void SetLowSpeedWindowForTesting(uint32_t milliseconds) { testLowSpeedWindow.store(milliseconds); }

void SetNamedTemporariesForTesting(bool on) { namedTemporariesForTesting.store(on); }

}  // namespace pagewick::platform
