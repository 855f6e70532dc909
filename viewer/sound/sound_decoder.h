#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

class CSoundDecoderState;

// The first sound track of a file as interleaved 16-bit samples at the output's rate and
// channel count. A seek lands on the exact sample of the time asked for: the decoder starts a
// little before it, so that codecs whose frames overlap (AAC, MP3) give that sample whole, and
// only the stream's priming samples and the samples before the time are dropped. A mono track
// plays at its own level on every channel.
class CSoundDecoder {
public:
    // Decoding starts this long before a time sought.
    static constexpr int64_t kPrerollUs = 100'000;

    CSoundDecoder();
    ~CSoundDecoder();
    CSoundDecoder(const CSoundDecoder&) = delete;
    CSoundDecoder& operator=(const CSoundDecoder&) = delete;

    // False when the file cannot be read or has no sound track. The length is the sound
    // track's, or for `pictureLength` the whole file's (a movie's sound goes round with its
    // picture). Media times count from the file's start, as the picture's do. Once `stop` (which
    // must outlive the decoder) is requested, the open, a seek and a decode end at once.
    bool Open(const QString& path,
        int rate,
        int channels,
        bool pictureLength,
        const std::stop_token* stop = nullptr);
    // The length in microseconds; 0 when the file does not tell.
    int64_t DurationUs() const;
    // The next samples given start at this media time.
    void Seek(int64_t mediaUs);
    // Appends the next samples (whole frames) to `out`; false at the end of the track.
    bool Decode(std::vector<int16_t>& out);

private:
    std::unique_ptr<CSoundDecoderState> m_state;
    QString m_path;
    int m_rate = 48000;
    int m_channels = 2;
    bool m_pictureLength = false;
    const std::stop_token* m_stop = nullptr;
};
