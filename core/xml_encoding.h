#pragma once

#include <QByteArray>
#include <optional>
#include <string_view>

// What a load makes of a file's bytes before the parser sees them: the encoding the file is in
// (found by its byte order mark, its first character or its declaration), the conversion to the
// UTF-8 the parser reads, and whether the text can be read as it was written.
namespace xml_encoding {

// Whether the parser can read the text as it was written, checked in one pass: UTF-8 throughout
// (platform::IsValidUtf8 on each run of non-ASCII bytes), no NUL (the parser would end the
// text there) and no reference to a character no text can hold. (Other control characters read
// and write back as references, without loss.) Runs of plain ASCII are checked eight bytes at a
// time.
bool IsReadableUtf8(std::string_view text);

// The file's bytes as UTF-8 when they are in another encoding (found as said above), into
// `converted`; nothing there for a UTF-8 file. False when the text cannot be read as it was
// written (bytes that are not in the encoding the file names, an unknown encoding, a NUL or a
// reference to a character no text can hold): such a file is refused, never loaded with
// replacement characters that the next save would write for good. Without `checkText` only the
// conversion is checked (its output is UTF-8), the caller checking the rest of every part it uses.
bool ReadableText(std::string_view bytes, std::optional<QByteArray>& converted, bool checkText = true);

} // namespace xml_encoding
