#pragma once

#include <QString>

// A large project as the editor writes one, for the benchmarks: `faces` faces of `itemsPerFace`
// picture items each (20 photos of 1920 x 1080 shown in turn, every item with its thumbnail as the
// editor writes it, 48 x 27 JPEG of quality 100), packed into a project file in the folder. The
// file's path; empty when it could not be made.
QString MakeLargeProject(const QString& folder, int faces, int itemsPerFace);
