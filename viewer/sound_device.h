#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QThread>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One stream of the machine's audio output, written ahead of what is heard.
class CSoundSink {
public:
    virtual ~CSoundSink() = default;
    // Opens the stream with room for about `bufferUs` of sound; false when it cannot be.
    virtual bool Start(int64_t bufferUs) = 0;
    virtual void Stop() = 0;
    // How many bytes the stream takes now, of how many it holds at most.
    virtual int64_t BytesFree() = 0;
    virtual int64_t BufferBytes() = 0;
    // Of what was written since the start, how much has been heard (the output's latency
    // counted), in microseconds.
    virtual int64_t PlayedUs() = 0;
    virtual int64_t Write(const char* data, int64_t bytes) = 0;
    // True when the running stream broke down (the sound server went away).
    virtual bool HasBroken() = 0;
    // True when the output ran out of what was written since the last write.
    virtual bool HasRunDry() = 0;
};

// An audio output: the format its streams take and a maker of streams.
class CSoundDevice {
public:
    virtual ~CSoundDevice() = default;
    virtual QAudioFormat Format() const = 0;
    virtual std::unique_ptr<CSoundSink> MakeSink() = 0;
};

// The machine's output through Qt Multimedia: 16-bit stereo at the device's own rate.
std::shared_ptr<CSoundDevice> MakeQtSoundDevice(const QAudioDevice& device);

// Something the sound thread services every few milliseconds; made, used and closed there.
class CSoundServiced {
public:
    virtual ~CSoundServiced() = default;
    virtual void Service() = 0;
    // Last call in the sound thread: the streams it made are closed.
    virtual void Close() = 0;
};

// The thread the streams are written from, away from the window thread's drawing, so a slow
// frame never starves the output. Everything added is serviced every kServiceMs until it is
// removed; removed entries and, at the end, all others are closed in the thread.
class CSoundThread : public QThread {
public:
    static constexpr int kServiceMs = 5;
    // The thread's real-time priority where it may have one (below the sound server's own).
    static constexpr int kRealtimePriority = 5;

    CSoundThread();
    ~CSoundThread() override;

    void Add(std::shared_ptr<CSoundServiced> entry);
    void Remove(const std::shared_ptr<CSoundServiced>& entry);

protected:
    void run() override;

private:
    void ServiceAll();

    std::mutex m_mutex;
    std::vector<std::shared_ptr<CSoundServiced>> m_entries;
    std::vector<std::shared_ptr<CSoundServiced>> m_removed;
};
