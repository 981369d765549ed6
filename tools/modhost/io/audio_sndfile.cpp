// Audio files of the other formats, natively, through libsndfile. It and its codecs are
// opened the first time such a file is read: the tool's own WAV code serves every other
// run.
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "modhost/files.h"
#include "modhost/other_audio.h"
#include "modhost/system_library.h"

namespace modhost {
namespace {

// Binds four libsndfile functions at run time and uses them to give the first channel of a file as
// float samples. openOtherAudio gets the function table, opens the file itself and lends its
// descriptor to the library. An accepted stream passes with its FILE to an SndReader, which closes
// both. Before that point, a failure closes whatever is open and returns null.
#define MODHOST_SNDFILE_FUNCTIONS(X) X(sf_open_fd) X(sf_close) X(sf_readf_float) X(sf_strerror)

constexpr const char* kSndfileLibrary = "libsndfile.so.1";

// The list macro expands here to one null pointer per function, typed from sndfile.h, and again in
// loadSndfile to fill them, so a function added to the list is both declared and looked up.
struct SndfileApi {
#define MODHOST_SNDFILE_MEMBER(name) decltype(&::name) name = nullptr;
    MODHOST_SNDFILE_FUNCTIONS(MODHOST_SNDFILE_MEMBER)
#undef MODHOST_SNDFILE_MEMBER
};

// libsndfile for the rest of the process; nullptr with the reason when it is missing.
const SndfileApi* loadSndfile(std::string* error)
{
    return loadSystemApi<SndfileApi>(
        [](SndfileApi& api, std::string& failure) {
            void* library = openSystemLibrary(kSndfileLibrary, &failure);
            if (!library) {
                failure = "libsndfile, which reads audio files other than WAV, is not installed (" + failure +
                          "); on Debian: apt-get install libsndfile1";
                return false;
            }
// The listed name serves as both the symbol's text and the member to fill; the first one not found
// ends the load.
#define MODHOST_SNDFILE_LOAD(name)                                              \
            if (!findSystemFunction(library, #name, api.name)) {                 \
                failure = std::string(kSndfileLibrary) + " has no " #name;       \
                return false;                                                    \
            }
            MODHOST_SNDFILE_FUNCTIONS(MODHOST_SNDFILE_LOAD)
#undef MODHOST_SNDFILE_LOAD
            return true;
        },
        error);
}

class SndReader final : public AudioReader {
public:
    SndReader(const SndfileApi& sf, SNDFILE* file, std::FILE* input, const SF_INFO& info)
        : m_sf(sf), m_file(file), m_input(input), m_info(info)
    {
    }
    ~SndReader() override
    {
        // The library's handle goes first, while the descriptor it was lent is still open.
        m_sf.sf_close(m_file);
        std::fclose(m_input);
    }
    int sampleRate() const override { return m_info.samplerate; }
    int64_t frames() const override { return m_info.frames; }
    size_t read(float* samples, size_t count) override
    {
        if (m_info.channels == 1) return static_cast<size_t>(m_sf.sf_readf_float(m_file, samples, static_cast<sf_count_t>(count)));
        size_t done = 0;
        // Room for 4096 whole frames: a request for 10000 is read as 4096, 4096 and 1808.
        m_interleaved.resize(4096 * static_cast<size_t>(m_info.channels));
        while (done < count) {
            const sf_count_t want = static_cast<sf_count_t>(std::min<size_t>(count - done, 4096));
            const sf_count_t got = m_sf.sf_readf_float(m_file, m_interleaved.data(), want);
            // Samples are interleaved, so with two channels frame 3 starts at index 6; only that
            // first value is kept.
            for (sf_count_t i = 0; i < got; ++i) samples[done + static_cast<size_t>(i)] = m_interleaved[static_cast<size_t>(i * m_info.channels)];
            done += static_cast<size_t>(got);
            // A short read means the stream has ended, so the caller gets fewer frames than asked.
            if (got < want) break;
        }
        return done;
    }

private:
    const SndfileApi& m_sf;
    SNDFILE* m_file;
    std::FILE* m_input;
    SF_INFO m_info;
    std::vector<float> m_interleaved;
};

}  // namespace

std::unique_ptr<AudioReader> openOtherAudio(const std::string& path, std::string_view why_not_wav, std::string* error)
{
    std::string failure;
    const SndfileApi* sf = loadSndfile(&failure);
    if (!sf) {
        if (error) *error = path + ": " + std::string(why_not_wav) + ", and " + failure;
        return nullptr;
    }
    std::FILE* input = openInputFile(path, "audio file", error);
    if (!input) return nullptr;
    // libsndfile expects a zeroed format when opening for reading, and fills in the rest.
    SF_INFO info{};
    // The reader keeps the file, which libsndfile reads and leaves open.
    SNDFILE* file = sf->sf_open_fd(::fileno(input), SFM_READ, &info, SF_FALSE);
    if (!file) {
        std::fclose(input);
        // With no handle to ask, a null argument gives the library's reason for the failed open.
        if (error) *error = path + ": " + std::string(why_not_wav) + ", nor a file libsndfile reads (" + sf->sf_strerror(nullptr) + ")";
        return nullptr;
    }
    if (info.channels <= 0 || info.frames < 0) {
        sf->sf_close(file);
        std::fclose(input);
        if (error) *error = path + ": no audio";
        return nullptr;
    }
    return std::make_unique<SndReader>(*sf, file, input, info);
}

}  // namespace modhost
