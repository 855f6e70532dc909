// The textures of pictures: one for each picture however many faces show it, uploaded ahead of
// the faces that will show it.
#include "viewer/face_renderer.h"

#include <algorithm>
#include <set>

// Finds or adds the entry by serial; one that has a texture already is returned as it stands,
// whatever frame is passed. A new one keeps the frame and gets RGBA8 storage of plane 0's size
// with no texels and rows at 0, for UploadRows to fill.
CFaceRenderer::SharedPicture& CFaceRenderer::PictureTexture(const VideoFramePtr& frame)
{
    SharedPicture& picture = m_pictures[frame->serial];
    if (picture.texture)
        return picture;
    const CVideoFrame::Plane& plane = frame->planes[0];
    picture.frame = frame;
    picture.size = QSize(plane.width, plane.height);
    glGenTextures(1, &picture.texture);
    glBindTexture(GL_TEXTURE_2D, picture.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA8, plane.width, plane.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return picture;
}

// Uploads whole rows from picture.rows down: the count is bytes over the row's size, at least one
// and at most what is left, so the return can exceed bytes. A row 1920 wide is 7680 bytes, and 8
// MiB covers 1092 rows, so a 1080-row picture goes up in one call. Returns 0 once the frame is
// dropped.
int64_t CFaceRenderer::UploadRows(SharedPicture& picture, int64_t bytes)
{
    if (!picture.frame)
        return 0;
    const CVideoFrame::Plane& plane = picture.frame->planes[0];
    const int64_t rowBytes = int64_t(plane.width) * 4;
    const int remaining = plane.height - picture.rows;
    if (remaining <= 0 || rowBytes <= 0)
        return 0;
    const int rows = int(std::clamp<int64_t>(bytes / rowBytes, 1, remaining));
    glBindTexture(GL_TEXTURE_2D, picture.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The row length in texels is the stride over four, so a plane's padded rows are stepped over.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, plane.stride / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, picture.rows, plane.width, rows, GL_RGBA, GL_UNSIGNED_BYTE,
        plane.data + size_t(picture.rows) * size_t(plane.stride));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    picture.rows += rows;
    // Whole, the texture holds all the face needs: the picture's memory is not kept for it.
    if (picture.rows >= plane.height)
        picture.frame.reset();
    return rows * rowBytes;
}

// Asks for every missing row's bytes at once, so a face never shows a part-uploaded picture. It
// then counts the face and points the face's plane 0 at the shared texture.
void CFaceRenderer::ShowPicture(FaceTextures& textures, const VideoFramePtr& frame)
{
    SharedPicture& picture = PictureTexture(frame);
    if (picture.frame)
        m_uploadedInRender
            += UploadRows(picture, int64_t(picture.size.height() - picture.rows) * picture.size.width() * 4);
    ++picture.faces;
    textures.planes[0] = picture.texture;
    textures.sizes[0] = picture.size;
    textures.pictureSerial = frame->serial;
}

void CFaceRenderer::ReleasePicture(FaceTextures& textures)
{
    if (!textures.pictureSerial)
        return;
    const auto found = m_pictures.find(textures.pictureSerial);
    // The texture goes only when no face shows it and the last PrepareAhead did not list it;
    // otherwise the next PrepareAhead that finds it unlisted and unshown removes it.
    if (found != m_pictures.end() && --found->second.faces <= 0 && !found->second.listed) {
        glDeleteTextures(1, &found->second.texture);
        m_pictures.erase(found);
    }
    textures.planes[0] = 0;
    textures.sizes[0] = {};
    textures.pictureSerial = 0;
}

void CFaceRenderer::PrepareAhead(const std::vector<VideoFramePtr>& pictures)
{
    m_uploadedAhead = 0;
    if (!m_initialized)
        return;
    std::set<uint64_t> listed;
    for (const VideoFramePtr& picture : pictures) {
        if (picture && picture->still)
            listed.insert(picture->serial);
    }
    for (auto entry = m_pictures.begin(); entry != m_pictures.end();) {
        entry->second.listed = listed.count(entry->first) > 0;
        if (entry->second.listed || entry->second.faces > 0) {
            ++entry;
            continue;
        }
        glDeleteTextures(1, &entry->second.texture);
        entry = m_pictures.erase(entry);
    }
    // A whole picture costs nothing, since UploadRows returns 0 once its frame is dropped, so the
    // budget passes on down the list. One row larger than what is left can take the budget below
    // zero, which ends the loop.
    int64_t budget = kPrepareBytesPerCall;
    for (const VideoFramePtr& picture : pictures) {
        if (budget <= 0)
            break;
        if (!picture || !picture->still)
            continue;
        // A picture listed again (a LINK, the same photo on another face) is the same texture.
        SharedPicture& prepared = PictureTexture(picture);
        prepared.listed = true;
        const int64_t uploaded = UploadRows(prepared, budget);
        budget -= uploaded;
        m_uploadedAhead += uploaded;
    }
}

// False for an unknown serial and for a texture that has been made but not yet filled.
bool CFaceRenderer::HasUploaded(uint64_t serial) const
{
    const auto found = m_pictures.find(serial);
    return found != m_pictures.end() && found->second.rows >= found->second.size.height();
}
