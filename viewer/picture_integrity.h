#pragma once

#include <QByteArray>

class QIODevice;

// True when the bytes of a JPEG or PNG file end before the picture does (a file cut short, as a
// copy that did not finish leaves it): a reader then shows the rows it did not get grey or
// black without failing. False for a whole file and for every other format. The device is read
// from its start through its end, a piece at a time (a photo's file is never held whole).
bool EndsBeforeThePicture(QIODevice& device);
bool EndsBeforeThePicture(const QByteArray& bytes);
