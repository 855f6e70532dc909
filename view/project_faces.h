#pragma once

#include "project/face_data.h"

#include <QString>
#include <vector>

class CProjectFolderStore;

// The faces of the store's channel in the order of its channel file, each with its items as the
// timeline holds them (a LINK item with the kind of the item it shows). A face whose face file
// did not load has no items.
std::vector<tagTL_FACE_DATA> ReadProjectFaces(const CProjectFolderStore& store);

// The text that tells the user which faces of the store's channel could not be read and why:
// the headline (the catalogue's message for a face that cannot be read) followed by the faces
// ("Face3"), then each face's file and cause on a line of its own. Empty when every face was read.
QString UnreadFacesText(const CProjectFolderStore& store, const QString& headline);
