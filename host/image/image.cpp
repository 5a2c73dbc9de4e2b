#include "host/image/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vexel::host::image {

void RawImage::allocate(int32_t w, int32_t h, int32_t c, int32_t d) {
  width = w;
  height = h;
  channels = c;
  depth = d;
  pixelBytes = d == 16 ? 2 * c : (c == 3 ? 4 : c);
  // Rows start on 4-byte boundaries: the interleave routines address pixels as words.
  rowBytes = (size_t(w) * size_t(pixelBytes) + 3) & ~size_t(3);
  data.assign(rowBytes * size_t(h), 0);
}

uint16_t RawImage::sample16(int32_t x, int32_t y, int32_t c) const {
  const uint8_t* pixel = data.data() + size_t(y) * rowBytes + size_t(x) * size_t(pixelBytes);
  if (depth == 8) return pixel[channels == 3 ? c + 1 : c];
  uint16_t v;
  std::memcpy(&v, pixel + 2 * c, 2);
  return v;
}

void CheckSize(int64_t width, int64_t height, const std::string& name) {
  if (width <= 0 || height <= 0)
    throw ImageError(name + ": empty image (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
    throw ImageError(name + ": image of " + std::to_string(width) + "x" + std::to_string(height) +
                     " is too large (the limit is " + std::to_string(kMaxSide) + " pixels a side and " +
                     std::to_string(kMaxPixels / 1000000) + " megapixels)");
}

RawImage Decode(const uint8_t* bytes, size_t size, const std::string& name) {
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0) return DecodePng(bytes, size, name);
  if (size >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6')) return DecodePnm(bytes, size, name);
  if (size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7')
    throw ImageError(name + ": unsupported format (only binary PGM/PPM, P5 and P6, are read)");
  if (size == 0) throw ImageError(name + ": empty file");
  throw ImageError(name + ": unsupported format (not PNG, PGM or PPM)");
}

Format FormatForName(const std::string& path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of('/');
  std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == "png") return Format::kPng;
  if (ext == "pgm" || ext == "ppm" || ext == "pnm") return Format::kPnm;
  throw ImageError(path + ": unsupported output format '" + ext + "' (use .png, .pgm, .ppm or .pnm)");
}

RawImage ReadImage(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ImageError(path + ": cannot open: " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw ImageError(path + ": not a regular file");
  }
  if (info.st_size > kMaxFileBytes) {
    ::close(fd);
    throw ImageError(path + ": file too large");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = errno;
      ::close(fd);
      throw ImageError(path + ": cannot read: " + (n == 0 ? "file shrank while reading" : std::strerror(error)));
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return Decode(bytes.data(), bytes.size(), path);
}

void CheckWritable(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw ImageError(path + ": cannot write: no folder " + folder);
  if (::access(folder.c_str(), W_OK) != 0) throw ImageError(path + ": cannot write: " + std::strerror(errno));
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw ImageError(path + ": is a folder");
}

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temporary = path + ".vexel-XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw ImageError(path + ": cannot create: " + std::strerror(errno));
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Created files get the usual permissions (mkstemp makes them private).
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (error == 0 && ::fchmod(fd, 0666 & ~mask) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(name.data(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(name.data());
    throw ImageError(path + ": cannot write: " + std::strerror(error));
  }
}

void WriteImage(const std::string& path, const RawImage& image) {
  Format format = FormatForName(path);
  std::vector<uint8_t> bytes = format == Format::kPng ? EncodePng(image, path) : EncodePnm(image, path);
  WriteFileAtomically(path, bytes);
}

}  // namespace vexel::host::image
