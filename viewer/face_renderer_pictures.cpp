// The pictures a renderer uploads ahead of the faces that will show them.
#include "viewer/face_renderer.h"

#include <algorithm>
#include <set>

int64_t CFaceRenderer::UploadRows(PreparedPicture& prepared, int64_t bytes)
{
    const CVideoFrame::Plane& plane = prepared.frame->planes[0];
    const int64_t rowBytes = int64_t(plane.width) * 4;
    const int remaining = plane.height - prepared.rows;
    if (remaining <= 0 || rowBytes <= 0)
        return 0;
    const int rows = int(std::clamp<int64_t>(bytes / rowBytes, 1, remaining));
    glBindTexture(GL_TEXTURE_2D, prepared.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, plane.stride / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, prepared.rows, plane.width, rows, GL_RGBA, GL_UNSIGNED_BYTE,
        plane.data + size_t(prepared.rows) * size_t(plane.stride));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    prepared.rows += rows;
    return rows * rowBytes;
}

bool CFaceRenderer::TakePrepared(FaceTextures& textures, const CVideoFrame& frame)
{
    const auto found = m_prepared.find(frame.serial);
    if (found == m_prepared.end())
        return false;
    PreparedPicture& prepared = found->second;
    const int height = prepared.frame->planes[0].height;
    if (prepared.rows < height)
        m_uploadedInRender
            += UploadRows(prepared, int64_t(height - prepared.rows) * prepared.frame->planes[0].width * 4);
    if (textures.planes[0])
        glDeleteTextures(1, &textures.planes[0]);
    textures.planes[0] = prepared.texture;
    textures.sizes[0] = QSize(prepared.frame->planes[0].width, height);
    m_prepared.erase(found);
    return true;
}

void CFaceRenderer::PrepareAhead(const std::vector<VideoFramePtr>& pictures)
{
    m_uploadedAhead = 0;
    if (!m_initialized)
        return;
    std::set<uint64_t> listed;
    for (const VideoFramePtr& picture : pictures) {
        if (picture && picture->format == CVideoFrame::Format::Rgba)
            listed.insert(picture->serial);
    }
    for (auto entry = m_prepared.begin(); entry != m_prepared.end();) {
        if (listed.count(entry->first)) {
            ++entry;
            continue;
        }
        glDeleteTextures(1, &entry->second.texture);
        entry = m_prepared.erase(entry);
    }
    int64_t budget = kPrepareBytesPerCall;
    for (const VideoFramePtr& picture : pictures) {
        if (budget <= 0)
            break;
        if (!picture || picture->format != CVideoFrame::Format::Rgba)
            continue;
        // A picture a face shows already needs nothing.
        if (std::any_of(m_textures.begin(), m_textures.end(),
                [&picture](const auto& face) { return face.second.serial == picture->serial; }))
            continue;
        PreparedPicture& prepared = m_prepared[picture->serial];
        const CVideoFrame::Plane& plane = picture->planes[0];
        if (!prepared.texture) {
            prepared.frame = picture;
            glGenTextures(1, &prepared.texture);
            glBindTexture(GL_TEXTURE_2D, prepared.texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(
                GL_TEXTURE_2D, 0, GL_RGBA8, plane.width, plane.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        if (prepared.rows >= plane.height)
            continue;
        const int64_t uploaded = UploadRows(prepared, budget);
        budget -= uploaded;
        m_uploadedAhead += uploaded;
    }
}

bool CFaceRenderer::HasUploaded(uint64_t serial) const
{
    if (const auto found = m_prepared.find(serial); found != m_prepared.end())
        return found->second.rows >= found->second.frame->planes[0].height;
    return std::any_of(m_textures.begin(), m_textures.end(),
        [serial](const auto& face) { return face.second.serial == serial; });
}
