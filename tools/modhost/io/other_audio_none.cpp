// The Windows build reads WAV only: Debian has no libsndfile for it.
#include "modhost/other_audio.h"

namespace modhost {

std::unique_ptr<AudioReader> openOtherAudio(const std::string& path, std::string_view why_not_wav, std::string* error)
{
    if (error) *error = path + ": " + std::string(why_not_wav) + " (this build reads WAV only)";
    return nullptr;
}

}  // namespace modhost
