// Audio files the tool's own WAV reader does not take (other formats, compressed WAV).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "modhost/audio_io.h"

namespace modhost {

// Natively through libsndfile, loaded the first time such a file is opened, so that no
// other run pays for it and its codecs; the Windows build has none and refuses with
// `why_not_wav`.
std::unique_ptr<AudioReader> openOtherAudio(const std::string& path, std::string_view why_not_wav,
                                            std::string* error);

}  // namespace modhost
