// Audio files as sources, read a chunk at a time, and the one reader of source
// descriptions that knows files as well as the built-in signals.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "modhost/sources.h"

namespace modhost {

// The first channel of an audio file, streaming, silent after its end; `frames` gets
// its length. The host fills it in order, as it does every source.
std::unique_ptr<Source> openFileSource(const std::string& path, int64_t* frames, std::string* error);

// The file a "file:PATH" description reads, a relative PATH taken from `folder` (the
// working folder when empty); empty for every other description.
std::string sourceFilePath(std::string_view description, const std::string& folder);

// parseSource's descriptions, and "file:PATH" with a relative PATH taken from `folder`
// (the working folder when empty); `file_frames` gets a file's length, else stays.
std::unique_ptr<Source> makeSource(std::string_view description, double sample_rate, const std::string& folder,
                                   int64_t* file_frames, std::string* error);

}  // namespace modhost
