// The command's options for image files (--quality, --lossless,
// --compression, --tiff-compression, --strip, --no-orient, --flatten),
// turned into the image layer's read and write options.
#pragma once

#include <functional>
#include <string>

#include "host/image/image.h"

namespace vexel::host {

struct FileOptions {
  image::ReadOptions read;
  image::WriteOptions write;
};

// Takes option `name` (without its dashes) when it is a file option, fetching
// its value through `value`; false for any other name. Throws
// std::invalid_argument with a whole message for a bad value.
bool TakeFileOption(const std::string& name, const std::function<std::string()>& value, FileOptions& options);

// The lines `--help` prints for them.
extern const char* const kFileOptionsHelp;

}  // namespace vexel::host
