/*
 * Turns a source description into a signal, streaming audio files through a buffer that holds one
 * chunk at a time. makeSource sends "file:" descriptions to openFileSource and the rest to
 * parseSource. The resulting source keeps a window on the file that moves only forward: fill
 * copies from it and calls readChunk when the wanted frame lies beyond it. Frames must therefore
 * be asked for in rising order, as a chunk once replaced is not read again.
 */
#include "modhost/file_source.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "modhost/audio_io.h"
#include "modhost/files.h"

namespace modhost {
namespace {

class FileSource final : public Source {
public:
    FileSource(std::unique_ptr<AudioReader> reader, std::string path)
        : m_reader(std::move(reader)), m_path(std::move(path)), m_chunk(kFileChunkFrames)
    {
    }
    bool streaming() const override { return true; }
    // Copies run by run, as a block may cross chunks. With 65536-frame chunks, 200 frames from
    // 131000 take the 72 left in the second chunk, then 128 from the third.
    void fill(int64_t t0, float* out, int32_t n) override
    {
        for (int32_t i = 0; i < n;) {
            const int64_t t = t0 + i;
            if (t < m_chunkStart) {  // before what was read: never asked by the host
                out[i++] = 0.0f;
                continue;
            }
            while (!m_ended && t >= m_chunkStart + m_chunkFrames) readChunk();
            // Still outside the window after reading on, so the file has ended and the rest of the
            // block is silence.
            if (t >= m_chunkStart + m_chunkFrames) {
                std::fill(out + i, out + n, 0.0f);
                return;
            }
            const auto from = static_cast<size_t>(t - m_chunkStart);
            const auto run = static_cast<int32_t>(std::min<int64_t>(n - i, m_chunkFrames - (t - m_chunkStart)));
            std::copy_n(m_chunk.begin() + static_cast<std::ptrdiff_t>(from), run, out + i);
            i += run;
        }
    }
    std::string describe() const override { return "audio file " + m_path; }

private:
    void readChunk()
    {
        // The start moves by the old chunk's length before that length is overwritten. On the
        // first call both are 0, so the window begins at frame 0.
        m_chunkStart += m_chunkFrames;
        m_chunkFrames = static_cast<int64_t>(m_reader->read(m_chunk.data(), m_chunk.size()));
        // A short read marks the end. A file of exactly 65536 frames fills the first chunk and is
        // found to have ended by the next read, which gets 0.
        if (m_chunkFrames < static_cast<int64_t>(m_chunk.size())) m_ended = true;
    }

    std::unique_ptr<AudioReader> m_reader;
    std::string m_path;
    std::vector<float> m_chunk;
    int64_t m_chunkStart = 0;   // frame of m_chunk[0]
    int64_t m_chunkFrames = 0;  // frames in m_chunk
    bool m_ended = false;
};

}  // namespace

std::unique_ptr<Source> openFileSource(const std::string& path, int64_t* frames, std::string* error)
{
    auto reader = AudioReader::open(path, error);
    if (!reader) return nullptr;
    // Read before the reader is moved into the source; when opening fails, `frames` is left as it
    // was.
    if (frames) *frames = reader->frames();
    return std::make_unique<FileSource>(std::move(reader), path);
}

std::unique_ptr<Source> makeSource(std::string_view description, double sample_rate, const std::string& folder,
                                   int64_t* file_frames, std::string* error)
{
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    if (description.rfind("file:", 0) == 0) {
        if (!checkPathText(description.substr(5), "file source", error)) return nullptr;
        return openFileSource(sourceFilePath(description, folder), file_frames, error);
    }
    return parseSource(description, sample_rate, error);
}

std::string sourceFilePath(std::string_view description, const std::string& folder)
{
    if (description.rfind("file:", 0) != 0) return {};
    std::filesystem::path path = pathOfUtf8(std::string(description.substr(5)));
    // An absolute path ignores the folder: with folder "songs", "file:a.wav" becomes a.wav inside
    // songs.
    if (!folder.empty() && path.is_relative()) path = pathOfUtf8(folder) / path;
    return utf8OfPath(path);
}

}  // namespace modhost
