// Operations run a strip at a time against the same operation on the whole
// image: the same bytes for every strip height, band shape and thread count,
// and files read a band of rows at a time against files read whole.
#include "host/ops/strips.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "host/bundle.h"
#include "host/command/file_planes.h"
#include "host/image/image.h"
#include "host/ops/operations.h"

namespace vexel::host::ops {
namespace {

Session::Settings settings(int threads) {
  Session::Settings s;
  s.bundlePath = DefaultBundlePath();
  s.threads = threads;
  s.operation = "test";
  return s;
}

// A picture with fine detail everywhere, so that every filter sees edges at every cut.
image::RawImage picture(int32_t width, int32_t height, int32_t channels, int32_t depth) {
  image::RawImage raw = image::SampleImage(width, height, channels, depth);
  uint32_t noise = 7;
  for (uint8_t& b : raw.data) b ^= uint8_t((noise = noise * 1664525u + 1013904223u) >> 29);
  return raw;
}

// The rows of a RawImage handed out in order, as a reader gives them.
struct MemoryRows {
  const image::RawImage& raw;
  int32_t next = 0;
  RowInput input() {
    RowInput in;
    in.layout = ViewOf(raw);
    in.read = [this](int32_t count, const Interleaved& into) {
      ASSERT_LE(next + count, raw.height);
      for (int32_t i = 0; i < count; ++i)
        std::memcpy(into.data + intptr_t(i) * into.stride, raw.row(next + i), size_t(raw.width) * raw.pixelBytes);
      next += count;
    };
    return in;
  }
};

struct Case {
  const char* op;
  std::map<std::string, std::string> options;
  std::string positional;
};

TEST(Strips, SameBytesAsTheWholeImage) {
  const std::vector<Case> cases = {
      {"invert", {}, ""},
      {"levels", {{"gamma", "1.7"}, {"black", "10"}}, ""},
      {"flip-h", {}, ""},
      {"blur-more", {}, ""},
      {"sharpen", {}, ""},
      {"edges", {}, ""},
      {"gaussian", {{"radius", "8"}}, ""},
      {"box", {{"radius", "5"}}, ""},
      {"median", {{"radius", "3"}}, ""},
      {"maximum", {{"radius", "3"}, {"round", "1"}}, ""},
      {"minimum", {{"radius", "2"}}, ""},
      {"bilateral", {{"radius", "3"}}, ""},
      // Whole-image operations through the same runner.
      {"resize", {{"width", "23"}, {"filter", "lanczos"}}, ""},
      {"rotate", {}, "90"},
      {"noise", {}, ""},
  };
  const image::RawImage shapes[] = {picture(37, 53, 3, 8), picture(29, 41, 1, 8), picture(31, 45, 4, 16)};
  for (int threads : {1, 3}) {
    Session session(settings(threads));
    for (const image::RawImage& raw : shapes)
      for (const Case& c : cases) {
        const Operation& op = *FindOperation(c.op);
        if (raw.depth == 16 && !op.sixteenBit) continue;
        OptionValues values;
        values.values = c.options;
        ApplyDefaults(op, values);
        Image in = Split(session, raw, false);
        OperationInputs inputs{in, nullptr, nullptr, c.positional};
        image::RawImage want = Join(session, RunOperation(session, op, inputs, values));
        // Strips of one row, of fewer rows than the reach, and of several
        // reaches; bands asked for as the PNG writer does (overlapping) and in
        // odd sizes.
        for (bool ahead : {false, true})
          for (int32_t strip : {1, 3, 7, 64})
            for (int32_t band : {1, 5, 17}) {
              SCOPED_TRACE(std::string(c.op) + " " + std::to_string(raw.channels) + "x" + std::to_string(raw.depth) +
                           " threads " + std::to_string(threads) + " strip " + std::to_string(strip) + " band " +
                           std::to_string(band) + (ahead ? " ahead" : ""));
              MemoryRows rows{raw};
              StripRunner::Settings how;
              how.positional = c.positional;
              how.stripRows = strip;
              how.ahead = ahead;
              how.pixelBytes = want.pixelBytes;
              how.offset = want.depth == 8 && want.channels == 3 ? 1 : 0;
              StripRunner runner(session, op, values, rows.input(), how);
              ASSERT_EQ(runner.width(), want.width);
              ASSERT_EQ(runner.height(), want.height);
              image::RawImage got;
              got.allocate(runner.width(), runner.height(), runner.channels(), runner.depth());
              for (int32_t first = 0; first < got.height; first += band) {
                // Each band starts two rows back, over rows already given.
                const int32_t from = std::max(0, first - 2), end = std::min(got.height, first + band);
                Interleaved view = ViewOf(got);
                view.data = got.row(from);
                view.height = end - from;
                runner.rows(from, end, view);
              }
              ASSERT_EQ(got.data, want.data);
            }
      }
  }
}

TEST(Strips, RowsOutOfOrderAreRefused) {
  Session session(settings(1));
  const image::RawImage raw = picture(16, 16, 1, 8);
  const Operation& op = *FindOperation("median");
  OptionValues values;
  ApplyDefaults(op, values);
  MemoryRows rows{raw};
  StripRunner::Settings how;
  how.stripRows = 4;
  StripRunner runner(session, op, values, rows.input(), how);
  image::RawImage out;
  out.allocate(16, 16, 1, 8);
  runner.rows(8, 12, ViewOf(out));
  EXPECT_THROW(runner.rows(4, 8, ViewOf(out)), Error);
}

// Ahead, a reader's error reaches the caller at the rows it spoils, and a
// runner left half read stops its threads.
TEST(Strips, AheadPassesErrorsOnAndStops) {
  Session session(settings(3));
  const image::RawImage raw = picture(40, 300, 3, 8);
  for (const char* name : {"gaussian", "resize"}) {
    const Operation& op = *FindOperation(name);
    OptionValues values;
    if (std::string(name) == "resize") values.values["width"] = "20";
    ApplyDefaults(op, values);
    StripRunner::Settings how;
    how.stripRows = 16;
    how.ahead = true;
    how.pixelBytes = 4;
    how.offset = 1;
    MemoryRows rows{raw};
    RowInput failing = rows.input();
    failing.read = [&, read = failing.read](int32_t count, const Interleaved& into) {
      if (rows.next + count > 200) throw image::ImageError("in.png: corrupt");
      read(count, into);
    };
    try {
      StripRunner runner(session, op, values, failing, how);
      image::RawImage out;
      out.allocate(runner.width(), runner.height(), 3, 8);
      runner.rows(0, 16, ViewOf(out));
      runner.rows(16, runner.height(), ViewOf(out));
      ADD_FAILURE() << name << ": no error";
    } catch (const image::ImageError& e) {
      EXPECT_STREQ(e.what(), "in.png: corrupt");
    }
    // Only the first rows asked for: the threads stop when the runner goes.
    MemoryRows whole{raw};
    StripRunner runner(session, op, values, whole.input(), how);
    image::RawImage out;
    out.allocate(runner.width(), runner.height(), 3, 8);
    runner.rows(0, 1, ViewOf(out));
  }
}

std::string tempFile(const char* suffix) {
  char name[] = "/tmp/vexel_strips_XXXXXX";
  int fd = mkstemp(name);
  close(fd);
  std::remove(name);
  return std::string(name) + suffix;
}

// A file read a few rows at a time gives ReadImage's rows, for each format
// that streams and one that does not.
TEST(Strips, FilesReadInBandsAsWhole) {
  struct File {
    const char* suffix;
    image::RawImage raw;
  };
  const File files[] = {{".png", picture(57, 33, 3, 8)},
                        {".png", picture(20, 9, 2, 16)},
                        {".jpg", picture(57, 33, 3, 8)},
                        {".jpg", picture(40, 19, 1, 8)},
                        {".ppm", picture(12, 7, 3, 8)}};
  for (const File& f : files) {
    const std::string path = tempFile(f.suffix);
    image::WriteImage(path, f.raw);
    const image::RawImage want = image::ReadImage(path);
    std::unique_ptr<image::RowReader> reader = image::OpenRows(path);
    ASSERT_EQ(reader->width, want.width);
    ASSERT_EQ(reader->height, want.height);
    ASSERT_EQ(reader->channels, want.channels);
    ASSERT_EQ(reader->pixelBytes, want.pixelBytes);
    image::RawImage got;
    got.allocate(want.width, want.height, want.channels, want.depth);
    for (int32_t y = 0; y < got.height; y += 4)
      reader->read(std::min(4, got.height - y), got.row(y), ptrdiff_t(got.rowBytes));
    EXPECT_EQ(got.data, want.data) << f.suffix;
    EXPECT_THROW(reader->read(1, got.row(0), ptrdiff_t(got.rowBytes)), image::ImageError);
    std::remove(path.c_str());
  }
}

// A source that fails part way leaves nothing under the name or beside it,
// though PNG and JPEG were already writing the file.
TEST(Strips, FailedWritesLeaveNoFile) {
  for (const char* suffix : {".png", ".jpg", ".tif"}) {
    const std::string path = tempFile(suffix);
    image::RowSource source;
    source.width = 300;
    source.height = 2000;
    source.channels = 3;
    source.fill = [](int32_t, int32_t end, image::RawImage&) {
      if (end > 1000) throw image::ImageError("in.png: corrupt");
    };
    image::WriteOptions options;
    options.threads = 2;
    EXPECT_THROW(image::WriteImage(path, source, options), image::ImageError) << suffix;
    EXPECT_NE(access(path.c_str(), F_OK), 0) << suffix;
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string stem = path.substr(folder.size() + 1);
    // No temporary file beside it either.
    EXPECT_NE(std::system(("ls " + folder + " | grep -q '^" + stem + ".vexel-'").c_str()), 0) << suffix;
  }
}

// A file cut short fails on the rows it lacks, with the file named.
TEST(Strips, TruncatedFilesFailWhileReading) {
  for (const char* suffix : {".png", ".jpg"}) {
    const std::string path = tempFile(suffix);
    image::WriteImage(path, picture(64, 64, 3, 8));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
    try {
      std::unique_ptr<image::RowReader> reader = image::OpenRows(path);
      image::RawImage got;
      got.allocate(reader->width, reader->height, reader->channels, reader->depth);
      reader->read(reader->height, got.row(0), ptrdiff_t(got.rowBytes));
      ADD_FAILURE() << suffix << ": no error";
    } catch (const image::ImageError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace vexel::host::ops
