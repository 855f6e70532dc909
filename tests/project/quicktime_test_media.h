#pragma once

#include "media_fixtures.h"
#include "tests/fixtures/temp_folder.h"

#include <QString>
#include <set>
#include <string>
#include <vector>

// The media files of the QuickTime media tests in a temporary folder, each made the first time a
// test asks for it. ctest runs every test in a process of its own: a process that made them all
// (dozens of runs of ffmpeg) spent minutes of a loaded machine on files its test never opens.
class CQuickTimeTestMedia {
public:
    QString Folder() const { return m_folder.Path(); }
    // The path of the file of the name in the folder, made first when it is one of the set's
    // own and not made yet; a file of the set that cannot be made fails the running test.
    QString File(const char* name);
    // The movies whose picture and sound start apart (media_fixtures::MakeFlashMovies), made at
    // the first call.
    const std::vector<media_fixtures::FlashMovie>& FlashMovies();

private:
    CTempFolder m_folder;
    std::set<std::string> m_asked;
    std::vector<media_fixtures::FlashMovie> m_flashMovies;
};
