#pragma once

// True when the slideshow ran and a change's picture was not ready ahead of its start (or a face
// showed black or stale), or the case could not run: the benchmark then exits non-zero.
bool SlideshowMissedItsGoal();
