#pragma once

#include <QByteArray>

// True when the bytes of a JPEG or PNG file end before the picture does (a file cut short, as a
// copy that did not finish leaves it): a reader then shows the rows it did not get grey or
// black without failing. False for a whole file and for every other format.
bool EndsBeforeThePicture(const QByteArray& bytes);
