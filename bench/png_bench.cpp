// The PNG writer on photographs: size against time for each zlib level and
// row filter, libpng's own writer (the command's writer before it wrote in
// strips) at the same settings, and the strips spread over threads.
//
//   VEXEL_PHOTOS=a.jpg:b.png build/png_bench --benchmark_repetitions=3
// Without VEXEL_PHOTOS it uses the 4000 x 3000 sample picture. Names:
// Png/picture/writer/filter/level[/threads]; counters: the file's size over
// the raw samples (ratio) and the raw samples written a second (MB/s).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/image/image.h"

namespace {

using namespace vexel::host::image;

// Encodes each picture in memory with the project's PNG writer and with libpng, and reports
// compressed size and speed for both. The pictures are loaded once, on the first call of
// pictures(), and every benchmark refers to them by index. registerAll builds the grid of filters,
// levels and thread counts at run time, because the names depend on the pictures found. Both
// writers end in report(), so their counters are computed alike.
struct Picture {
  std::string name;
  RawImage image;
};

std::vector<Picture>& pictures() {
  static std::vector<Picture> list = [] {
    std::vector<Picture> out;
    const char* paths = std::getenv("VEXEL_PHOTOS");
    std::string all = paths ? paths : "";
    // For "a.jpg:b.png" the first pass takes 0 to 5 and moves to 6; the second finds no colon,
    // takes the rest and sets the position to 12, past the end. Empty entries are skipped, and a
    // path cannot itself contain a colon.
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find(':', at);
      if (end == std::string::npos) end = all.size();
      std::string path = all.substr(at, end - at);
      at = end + 1;
      if (path.empty()) continue;
      // Without a slash, npos + 1 wraps to 0 and the whole path is kept. The name then stops at
      // the first dot, so "dir/cat.v2.png" becomes "cat".
      std::string name = path.substr(path.find_last_of('/') + 1);
      out.push_back({name.substr(0, name.find('.')), ReadImage(path)});
    }
    if (out.empty()) out.push_back({"sample4000x3000", SampleImage(4000, 3000, 3, 8)});
    return out;
  }();
  return list;
}

double rawBytes(const RawImage& image) {
  return double(image.width) * image.height * image.channels * (image.depth / 8);
}

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  // The io pointer is the vector libpngEncode registered; libpng hands over the file in pieces,
  // appended in order.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

bool writeWithLibpng(png_structp png, png_infop info, const RawImage* image, int level, png_bytepp rows) {
  // libpng reports errors by longjmp, which lands here and returns false. Keeping the setjmp in a
  // function of its own leaves the vectors in the caller's frame, so the jump does not pass over
  // their destructors.
  if (setjmp(png_jmpbuf(png))) return false;
  // Indexed by channel count, 1 to 4; entry 0 is only a placeholder.
  static const int kColorTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                     PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(png, info, png_uint_32(image->width), png_uint_32(image->height), image->depth,
               kColorTypes[image->channels], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  // PNG stores 16-bit samples high byte first, so little-endian samples must be swapped on the way
  // out.
  if (image->depth == 16) png_set_swap(png);
  if (image->depth == 8 && image->channels == 3) png_set_filler(png, 0, PNG_FILLER_BEFORE);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// libpng with its default filter choice, fed the same rows.
std::vector<uint8_t> libpngEncode(const RawImage& image, int level) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, appendBytes, nullptr);
  std::vector<png_bytep> rows(size_t(image.height));
  // png_write_image takes non-const row pointers, hence the cast.
  for (int32_t y = 0; y < image.height; ++y) rows[size_t(y)] = const_cast<png_bytep>(image.row(y));
  if (!writeWithLibpng(png, info, &image, level, rows.data())) std::abort();
  png_destroy_write_struct(&png, &info);
  return out;
}

const char* filterName(PngFilter filter) {
  // The order must follow the numeric values of PngFilter, which index this table.
  static const char* kNames[] = {"none", "sub", "up", "average", "paeth", "adaptive"};
  return kNames[int(filter)];
}

void report(benchmark::State& state, const RawImage& image, size_t bytes) {
  state.counters["ratio"] = double(bytes) / rawBytes(image);
  // The library multiplies this by the iterations and divides by the time. The sample picture has
  // 4000 * 3000 * 3 = 36,000,000 raw bytes, so one encode in half a second shows as 72 MB/s.
  state.counters["MB/s"] = benchmark::Counter(rawBytes(image) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void registerAll() {
  for (size_t p = 0; p < pictures().size(); ++p) {
    const std::string base = "Png/" + pictures()[p].name + "/";
    auto ours = [p](PngFilter filter, int level, int threads) {
      // Captures by value, because the benchmarks run after registerAll has returned.
      return [p, filter, level, threads](benchmark::State& state) {
        const RawImage& image = pictures()[p].image;
        WriteOptions options;
        options.pngFilter = filter;
        options.compression = level;
        options.threads = threads;
        size_t bytes = 0;
        for (auto _ : state) bytes = EncodePng(image, "bench", options).size();
        report(state, image, bytes);
      };
    };
    // Every filter at the level the command used before.
    for (PngFilter filter : {PngFilter::kNone, PngFilter::kSub, PngFilter::kUp, PngFilter::kAverage, PngFilter::kPaeth,
                             PngFilter::kAdaptive})
      benchmark::RegisterBenchmark((base + "ours/" + filterName(filter) + "/6").c_str(), ours(filter, 6, 1))
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    // Every level with the best filters.
    for (PngFilter filter : {PngFilter::kUp, PngFilter::kPaeth, PngFilter::kAdaptive})
      for (int level : {0, 1, 2, 3, 4, 5, 7, 8, 9})
        benchmark::RegisterBenchmark((base + "ours/" + filterName(filter) + "/" + std::to_string(level)).c_str(),
                                     ours(filter, level, 1))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    for (int level : {1, 6, 9})
      benchmark::RegisterBenchmark((base + "libpng/default/" + std::to_string(level)).c_str(),
                                   [p, level](benchmark::State& state) {
                                     const RawImage& image = pictures()[p].image;
                                     size_t bytes = 0;
                                     for (auto _ : state) bytes = libpngEncode(image, level).size();
                                     report(state, image, bytes);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    // Work moves to other threads here, so the rate must come from wall time; the main thread's
    // CPU time would miss their share.
    for (int threads : {2, 4, 8})
      benchmark::RegisterBenchmark((base + "ours/" + filterName(kDefaultPngFilter) + "/" +
                                    std::to_string(kDefaultPngCompression) + "/" + std::to_string(threads))
                                       .c_str(),
                                   ours(kDefaultPngFilter, kDefaultPngCompression, threads))
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the benchmark flags out of argv; the name filter is applied later, when the registered
  // benchmarks are run.
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
