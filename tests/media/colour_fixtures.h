#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

// Movies of known colours in the layouts and tags a user drops in, made at test time by ffmpeg
// from a picture of known RGB values, and what a frame of each must show: its flat patches within
// two levels of the picture's values, and its colour edges as ffmpeg itself converts the file
// with the matrix, range and chroma siting the file's tags give.
namespace colour_fixtures {

struct Layout {
    const char* name;
    QSize size;
    const char* suffix; // of the movie file
    const char* pixelFormat; // the layout ffmpeg encodes
    QStringList codec; // the encoder and its arguments
    // How the file's Y'CbCr is to be read, which the picture is converted with: the matrix
    // ("bt601", "bt709"), the range and the chroma siting (luma grid / 256, as ffmpeg counts).
    const char* matrix;
    bool fullRange;
    int chromaX;
    int chromaY;
    // Whether the matrix, the range and the siting are written into the file (otherwise they
    // are what files of the kind hold untagged).
    bool tagged;
};

// The table: 8-bit 4:2:0 left- and centre-sited, 10-bit 4:2:0 and 4:2:2, ProRes 422 HQ and 4444
// (with and without alpha), v210, 2vuy (packed), DNxHR HQX, DNxHD; BT.601, BT.709, untagged SD
// and HD; limited and full range (untagged HD full range too).
const std::vector<Layout>& Layouts();

// The known picture: flat patches above, colour edges and 1-pixel lines on grey below.
QImage KnownPicture(QSize size);

// Makes each layout's movie (two frames of the known picture) in the folder, by one run of
// ffmpeg; their paths, or nothing on failure.
QStringList MakeMovies(const std::vector<Layout>& layouts, const QString& folder);

// ffmpeg's RGB of each movie's first frame, read with its layout's matrix, range and siting (with
// `chromaX` >= 0 the chroma across is read from there instead), by one run of ffmpeg; nothing on
// failure.
std::vector<QImage> ReferenceFrames(
    const std::vector<Layout>& layouts, const QStringList& movies, int chromaX = -1);

// How a shown frame (its picture at `origin` of `shown`) compares: every flat patch within two
// levels of the known colour; the row through the edges within a few levels of `reference`.
::testing::AssertionResult ShowsLayout(
    const QImage& shown, QPoint origin, const Layout& layout, const QImage& reference);

// Whether the picture of the known one's size, shown scaled into `area` of `shown`, has every flat
// patch within two levels of its colour (a blur leaves the middle of a patch as it is).
::testing::AssertionResult ShowsFlatPatches(const QImage& shown, const QRect& area, QSize size);

// The largest difference along the row through the edges between two frames of the layout's size
// (how far a wrongly sited reading lies from the right one).
int EdgeRowDifference(const QImage& a, const QImage& b, QSize size);

} // namespace colour_fixtures
