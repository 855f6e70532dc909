/*
 * Closes the held descriptor when its owner is destroyed; a negative value holds nothing.
 */
#include "platform/file_descriptor.h"

#include <unistd.h>

namespace platform {

CFileDescriptor::CFileDescriptor(int fd)
    : m_fd(fd)
{
}

CFileDescriptor::~CFileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace platform
