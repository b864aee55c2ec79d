#include "tools/qry/source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/qry/printable.h"
#include "tools/qry/web_fetch.h"

namespace quarry::qry {

namespace {

// Closes the descriptor on every way out of ReadFileSource.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { ::close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

std::string Reason(const std::string& source, int err) {
  return "cannot read '" + DisplaySource(source) + "': " + std::strerror(err);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWebAddress(std::string_view source) {
  for (std::string_view scheme : {"http://", "https://", "ftp://", "file://"}) {
    if (StartsWithNoCase(source, scheme)) return true;
  }
  return false;
}

std::size_t PageSizeLimit() { return static_cast<std::size_t>(MaxPageSize()); }

bool ReadSource(const std::string& source, const WebAccess& access,
                SourceText* out, std::string* error) {
  if (IsWebAddress(source)) return FetchWebSource(source, access, out, error);
  return ReadFileSource(source, out, error, PageSizeLimit());
}

bool ReadFileSource(const std::string& path, SourceText* out,
                    std::string* error, std::size_t limit) {
  out->bytes.clear();
  out->truncated = false;
  out->limit = limit;
  // Plain POSIX reads rather than a stream: a directory or a device error
  // must surface as a reason, not as an empty page.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = Reason(path, errno);
    return false;
  }
  FileCloser closer(fd);

  // One byte past the limit tells a page of exactly `limit` bytes from a
  // longer one without reading the rest of a huge file.
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  const std::size_t want = limit + 1;
  while (out->bytes.size() < want) {
    const std::size_t have = out->bytes.size();
    const std::size_t step = std::min(kChunk, want - have);
    out->bytes.resize(have + step);
    ssize_t got = ::read(fd, out->bytes.data() + have, step);
    if (got < 0) {
      if (errno == EINTR) {
        out->bytes.resize(have);
        continue;
      }
      const int err = errno;
      out->bytes.clear();
      *error = Reason(path, err);
      return false;
    }
    out->bytes.resize(have + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  if (out->bytes.size() > limit) {
    out->bytes.resize(limit);
    out->truncated = true;
  }
  return true;
}

std::string DisplaySource(const std::string& source) {
  std::string shown = source;
  if (IsWebAddress(shown)) {
    // "scheme://user:password@host/..." must not echo the password.
    const size_t start = shown.find("://") + 3;
    const size_t end = std::min(shown.find_first_of("/?#", start), shown.size());
    const size_t at = shown.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start) {
      const size_t colon = shown.find(':', start);
      if (colon != std::string::npos && colon < at) {
        shown.replace(colon + 1, at - colon - 1, "***");
      }
    }
  }
  return Printable(shown);
}

std::string DescribeSize(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = kKiB * 1024;
  if (bytes > 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes > 0 && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace quarry::qry
