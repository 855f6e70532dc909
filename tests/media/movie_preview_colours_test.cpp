// The editor's movie preview and thumbnails show each movie in the colours Luxviewer shows it in:
// the file's own matrix, range and chroma siting (colour_fixtures.h).
#include "media/media_api.h"
#include "media/media_library.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/media/colour_fixtures.h"

#include <gtest/gtest.h>

using colour_fixtures::Layout;

// The loop indexes layouts, movies and references alike, so the two size checks above must hold
// before it runs.
TEST(MoviePreviewColours, EveryMovieLayoutShowsTheColoursOfItsOwnMatrixRangeAndSiting)
{
    const CMediaLibrary library(QStringLiteral(KALEIDRA_MEDIA_LIBRARY));
    ASSERT_TRUE(library.IsLoaded()) << library.ErrorText().toStdString();
    CTempFolder folder;
    const std::vector<Layout>& layouts = colour_fixtures::Layouts();
    const QStringList movies = colour_fixtures::MakeMovies(layouts, folder.Path());
    ASSERT_EQ(movies.size(), qsizetype(layouts.size()));
    const std::vector<QImage> references = colour_fixtures::ReferenceFrames(layouts, movies);
    ASSERT_EQ(references.size(), layouts.size());
    for (size_t k = 0; k < layouts.size(); ++k) {
        const Layout& layout = layouts[k];
        SCOPED_TRACE(layout.name);
        std::unique_ptr<CMediaMovie> movie;
        // An ASSERT inside the loop ends the whole test at the first layout that does not open, so
        // movie is never used empty below.
        ASSERT_EQ(library.Support()->OpenMovie(movies[qsizetype(k)], movie), EMediaOpenResult::Opened);
        // Only frame 0 is compared, and its size must equal the layout's before ShowsLayout checks
        // it from the top-left corner against that layout's reference frame.
        const QImage frame = movie->FrameAt(0);
        ASSERT_EQ(frame.size(), layout.size);
        EXPECT_TRUE(colour_fixtures::ShowsLayout(frame, QPoint(0, 0), layout, references[k]));
    }
}
