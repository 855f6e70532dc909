#pragma once

#include "core/xml_data.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <pugixml.hpp>
#include <string_view>

// The bounds of reading an XML file: its size, its nesting depth and the memory its load takes
// (every allocation of the parser is counted while a load runs, and one beyond the bound fails as
// if the memory had run out), and the checks that what the parser lets through can be written back
// readably. A refused text gives no document.
namespace xml_load {

// Comments, processing instructions and the document type are kept, so that a rewrite in place
// gives them back; text outside the root is kept too (as a fragment), so that the load can see
// and refuse it rather than drop it. The first text of an element is held by the element itself
// rather than by a node of its own: files are mostly elements holding one number, and a load
// then makes half the nodes.
inline constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments
    | pugi::parse_pi | pugi::parse_doctype | pugi::parse_ws_pcdata_single | pugi::parse_fragment
    | pugi::parse_embed_pcdata;

// The file parsed within its load's memory bound (CXmlData::kLoadBytesPerFileByte); what the
// bound left unspent goes into `bytesLeft`.
CXmlData::ParsedDocument ParseFile(const QString& path, qint64& bytesLeft);
// Whether a load of the document's UTF-8 text, as a file of that size, would take it within its
// memory bound with `keptBytes` more that its caller keeps of it (see CXmlData::LoadBytesLeft), or
// the caller's loader reads it as text (`readsAsText`, asked only when the tree would not fit with
// room to spare, before the text is parsed again).
bool LoadsWithinBound(pugi::xml_node document,
    QByteArrayView text,
    qint64 keptBytes,
    const CXmlData::TextReadCheck& readsAsText);
// UTF-8 text already in memory, parsed as a file's text (the same checks, no memory bound).
CXmlData::ParsedDocument ParseText(std::string_view text);
// See CXmlData::ReadFileText.
bool ReadFileText(const QString& path, QByteArray& text, qint64& fileBytes, bool checkText);
// See CXmlData::ParseNodes.
CXmlData::ParsedDocument ParseNodes(std::string_view text, qint64 maxBytes, int maxLevels);

} // namespace xml_load
