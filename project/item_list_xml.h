#pragma once

#include "core/xml_data.h"
#include "project/face_text.h"
#include "project/xml_records.h"

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// The store of one face file ("Face_%d.xml"): its item entries keyed by start time. Saving
// rewrites the items already in the file in place (keeping their element order and any
// elements it does not know), removes the items that are gone and appends new ones.
// Copies share the loaded document.
//
// A file whose form the text reader is sure of (see face_text.h) is read from its text into the
// entries and kept as text: a save then writes the bytes of the untouched entries laid out as the
// store writes them as they are, and the rest as the DOM writes it. Any other file is loaded into
// a DOM document, as is a text-kept file whose document is asked for (Xml()); both give the same
// entries, counts, errors and saved bytes.
class CItemListXml {
public:
    bool LoadItemXml(const QString& path);
    // The same load through the DOM document, whatever the file's layout.
    bool LoadItemXmlAsDocument(const QString& path);
    // Whether the loaded file is kept as text rather than as a DOM document.
    bool IsKeptAsText() const { return m_text && !m_text->document; }
    // The Start of the entry at the position in ascending start order, or -1.
    int32_t GetItemByIndex(int32_t position, ItemXmlRecord* out) const;
    // Removes the entry that starts at the time and saves; TRUE without writing when none does.
    bool DeleteItem(int32_t start);
    bool SaveItemXml();
    // The batch write: stores every entry under its start time (adding it, or replacing the
    // entry of that start; a later entry of the batch wins over an earlier one of the same
    // start), sets the count to the number of entries and saves the file once. All or nothing:
    // on failure the entries are as before and the file is unchanged.
    bool SetItems(std::span<const ItemXmlRecord> items);
    // The size of the file that a SetItems of entries under starts the store does not hold (each
    // start once) would write, where that can be told without writing: the file is kept as text
    // and every part of it is an entry laid out as the store writes it. Nothing otherwise.
    std::optional<qint64> SizeAfterAdding(std::span<const ItemXmlRecord> entries) const;
    // The same for new entries told by their starts and the bytes their elements take together
    // (face_text::ItemBytes of each), so that thousands of items are measured without being held.
    std::optional<qint64> SizeAfterAdding(std::span<const int32_t> starts, qint64 entryBytes) const;

    // The entry stored under the start time; a zeroed entry is inserted when it is absent.
    ItemXmlRecord& Item(int32_t start) { return m_items[start]; }
    const std::map<int32_t, ItemXmlRecord>& Items() const { return m_items; }
    std::map<int32_t, ItemXmlRecord>& Items() { return m_items; }

    // The number of "Item" elements the last load found; whoever adds or removes entries sets
    // it to the number of entries.
    int32_t GetCount() const { return m_count; }
    void SetCount(int32_t count) { m_count = count; }

    // The loaded document; a file kept as text is parsed into one first.
    const CXmlData& Xml() const;
    // Why the last load or save failed, without parsing a file kept as text.
    const QString& ErrorText() const { return m_xml.ErrorText(); }

private:
    // What copies share of a file kept as text: its text and entries' spans, or, once one of them
    // has asked for the document, that document (which the others then take up).
    struct SharedText {
        face_text::FaceText face;
        QString path;
        std::shared_ptr<CXmlData> document;
    };

    // Reads the file as text when the text reader is sure of its form; `fileBytes` is the file's
    // size once it was read.
    bool LoadText(const QString& path, qint64& fileBytes);
    // Reads the text of a file of `fileBytes` (`textBytes` of it held as the text) into the spans,
    // declaration and entries, within the memory bound of a load; false when the text reader is
    // not sure of its form or the file would take more.
    static bool ReadText(face_text::FaceText& face,
        qint64 fileBytes,
        qint64 textBytes,
        std::map<int32_t, ItemXmlRecord>& entries,
        int32_t& count);
    // Whether LoadItemXml would read a file of the text from its text.
    static bool ReadsAsText(QByteArrayView text);
    bool SaveText();
    // Turns a store that keeps its file as text into one that holds its DOM document.
    void UseDocument() const;

    static bool ReadItem(pugi::xml_node element, ItemXmlRecord& entry);
    static bool RewriteItem(CXmlData& xml, pugi::xml_node element, const ItemXmlRecord& entry);
    bool AppendItem(pugi::xml_node root, const ItemXmlRecord& entry);

    // The DOM document. While the file is kept as text (m_text set) it holds no document, only the
    // error text and the result of the last save; the error text stays when the document is made.
    mutable CXmlData m_xml;
    mutable std::shared_ptr<SharedText> m_text;
    int32_t m_count = 0;
    std::map<int32_t, ItemXmlRecord> m_items;
    // The fingerprints of the entries the loaded document holds, by key, shared with the copies
    // that share it.
    std::shared_ptr<std::vector<std::pair<int32_t, uint64_t>>> m_inDocument;
};
