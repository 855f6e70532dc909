#pragma once

namespace platform {

// Owns an open file descriptor and closes it on every way out; -1 holds none.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd = -1);
    ~CFileDescriptor();
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int Get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace platform
