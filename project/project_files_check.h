#pragma once

#include <QString>

// Whether a project folder can be packed into a file that an open accepts again: an archive
// is put in the place of a good project file or package only when this finds nothing missing.

// The first file of the project folder "<folder>" (named "<name>" after its last component)
// that an open needs and does not find, as the text the user is shown ("ファイルがありません:
// <path>"): the project XML "<name>.xml", the channel file its channel 1 entry names, and the
// face file of every face that channel file lists. Empty when the project is whole.
QString MissingProjectFile(const QString& projectFolder);

// The project's work copy in the folder has gone (a second program or a cleaner of temporary
// files removed it): the text the user is shown after a refused write; empty while it is there.
QString WorkCopyGoneText(const QString& projectFolder);
