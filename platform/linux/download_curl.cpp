// The download of an address to a file on the libcurl half: a request of this layer like any
// other, its body written to a temporary file that takes the target's name only when whole.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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
#include "platform/linux/curl_text.h"

namespace pagewick::platform {

namespace {

constexpr int32_t kDownloadPiece = 256 * 1024;
std::atomic<uint32_t> testLowSpeedWindow{0};

constexpr char kTemporaryPrefix[] = ".pagewick-";
constexpr char kTemporarySuffix[] = ".part";

std::string FolderOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
}

// The process that a temporary's name ".pagewick-<pid>-<n>.part" names; 0 for any other name.
pid_t OwnerOfTemporary(std::string_view name) {
  const std::string_view prefix = kTemporaryPrefix;
  const std::string_view suffix = kTemporarySuffix;
  if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix) {
    return 0;
  }
  const std::string_view middle =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == middle.size()) {
    return 0;
  }
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return 0;
  }
  return static_cast<pid_t>(std::atol(std::string(middle.substr(0, dash)).c_str()));
}

// Removes from folder the named temporaries of downloads whose process no longer runs (killed
// mid-download); those of running processes, this one included, stay.
void RemoveStaleTemporaries(const std::string& folder) {
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return;
  while (const dirent* entry = readdir(directory)) {
    const pid_t owner = OwnerOfTemporary(entry->d_name);
    if (owner <= 0 || owner == getpid()) continue;
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;
    unlinkat(dirfd(directory), entry->d_name, 0);
  }
  closedir(directory);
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
// in place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) : folder_(FolderOf(target)) {
    RemoveStaleTemporaries(folder_);
    // Naming the file later goes through /proc/self/fd, so without /proc it gets a name at once.
    if (access("/proc/self/fd", X_OK) == 0) {
      fd_ = open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
    }
    fd_ = WithFreshName([](const std::string& path) {
      return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (named_ && !kept_) unlink(path_.c_str());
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
      const std::string path = folder_ + "/" + kTemporaryPrefix + std::to_string(getpid()) + "-" +
                               std::to_string(counter.fetch_add(1)) + kTemporarySuffix;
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
  bool named_ = false;
  bool kept_ = false;
};

// Whether a body of received bytes is the whole of what the answer announced: never an empty
// one, and not one shorter than its Content-Length, however large the number (curl itself lets a
// length past 2^63 go and reads to the end of the connection). Without a Content-Length, or
// with a chunked body (where curl checks the chunks), the end of the transfer ends the body.
bool BodyIsWhole(const std::string& headers, const std::optional<std::string>& contentLength,
                 int64_t received) {
  if (received <= 0) return false;
  bool chunked = false;
  ForEachLine(headers, [&](std::string_view line) {
    if (StartsWithIgnoringAsciiCase(line, "Transfer-Encoding:")) chunked = true;
  });
  if (chunked || !contentLength) return true;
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
                               std::string_view userAgent) {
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
  request->SetLowSpeedLimit(kDownloadLowSpeedBytes,
                            window != 0 ? window : kDownloadLowSpeedWindowMs);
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

}  // namespace pagewick::platform
