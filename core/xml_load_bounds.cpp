#include "core/xml_load_bounds.h"

#include "core/xml_encoding.h"
#include "platform/freed_memory.h"
#include "platform/paths.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace xml_load {
namespace {

// The memory one file load may still take on this thread: every allocation of the parser (the
// text it parses in place, the pages of its tree) is counted while a load runs, and one beyond
// the limit fails as if the memory had run out. Outside a load nothing is counted.
class CLoadBudget {
public:
    CLoadBudget()
        : m_outer(t_current)
    {
        t_current = this;
    }
    ~CLoadBudget() { t_current = m_outer; }
    CLoadBudget(const CLoadBudget&) = delete;
    CLoadBudget& operator=(const CLoadBudget&) = delete;

    // Sets the limit for a file of the size, once it is known. The count sees the blocks it is
    // given, not the allocator's headers of small blocks, its arena's loose end or the small
    // buffers of the reading. Measured, these added well under a percent to a large load (some
    // 40 kB to 127 MB); the limit keeps a sixteenth of the bound for them.
    void LimitTo(qint64 fileBytes)
    {
        const qint64 bound = std::max(CXmlData::kMinLoadBytes, fileBytes * CXmlData::kLoadBytesPerFileByte);
        m_limit = size_t(bound - bound / 16);
    }
    // Sets the limit itself, for a part of a load whose caller counts the rest.
    void LimitToBytes(qint64 bytes) { m_limit = size_t(std::max<qint64>(bytes, 0)); }
    qint64 Left() const { return qint64(m_limit - std::min(m_used, m_limit)); }
    // Counts memory taken; false (nothing counted) when it would pass the limit.
    bool Take(size_t bytes)
    {
        if (bytes > m_limit - std::min(m_used, m_limit))
            return false;
        m_used += bytes;
        return true;
    }
    void Give(size_t bytes) { m_used -= std::min(m_used, bytes); }

    static void* Allocate(size_t size)
    {
        void* block = std::malloc(size);
        if (block && t_current && !t_current->Take(malloc_usable_size(block))) {
            std::free(block);
            return nullptr;
        }
        return block;
    }
    static void Deallocate(void* block)
    {
        if (block && t_current)
            t_current->Give(malloc_usable_size(block));
        std::free(block);
    }

private:
    static thread_local CLoadBudget* t_current;
    CLoadBudget* m_outer;
    // No limit until the file's size is known: nothing is read before.
    size_t m_limit = 0;
    size_t m_used = 0;
};

thread_local CLoadBudget* CLoadBudget::t_current = nullptr;

// The parser allocates through the budget from the start of the program on, on every thread.
[[maybe_unused]] const bool kParserAllocatesThroughBudget = [] {
    pugi::set_memory_management_functions(CLoadBudget::Allocate, CLoadBudget::Deallocate);
    return true;
}();

// A buffer of the parser's allocator, which the document takes over with the text.
struct ParserBuffer {
    char* data = nullptr;
    size_t size = 0;

    explicit ParserBuffer(size_t bytes)
        : data(static_cast<char*>(pugi::get_memory_allocation_function()(bytes ? bytes : 1)))
        , size(bytes)
    {
    }
    ParserBuffer(const ParserBuffer&) = delete;
    ParserBuffer& operator=(const ParserBuffer&) = delete;
    ~ParserBuffer()
    {
        if (data)
            pugi::get_memory_deallocation_function()(data);
    }
    char* Release() { return std::exchange(data, nullptr); }
};

// After a large temporary of a load (the file's bytes once converted, the converted text once
// copied) is freed: the allocator keeps a large freed block when it came out of memory it held
// already (what an earlier load freed), and the load's bound counts it as given back. Handed back
// to the system, what stays resident is what the bound counts.
void ReturnFreedTemporary(qint64 fileBytes)
{
    if (fileBytes * CXmlData::kLoadBytesPerFileByte > CXmlData::kMinLoadBytes)
        platform::ReturnFreedMemory();
}

// The file's text as UTF-8 in a buffer of the parser's, read once and checked in one pass;
// nothing when the file is not a regular file, is larger than a load reads, or its text cannot
// be read as it was written (ReadableText).
std::unique_ptr<ParserBuffer> ReadDocumentText(const QString& path, CLoadBudget& budget)
{
    QFile file;
    if (!platform::OpenRegularFile(file, path))
        return nullptr;
    const qint64 size = file.size();
    if (size > CXmlData::kMaxFileBytes)
        return nullptr;
    budget.LimitTo(size);
    auto buffer = std::make_unique<ParserBuffer>(size_t(size));
    if (!buffer->data || file.read(buffer->data, size) != size)
        return nullptr;
    std::optional<QByteArray> utf8;
    if (!xml_encoding::ReadableText(std::string_view(buffer->data, size_t(size)), utf8))
        return nullptr;
    if (!utf8)
        return buffer;
    buffer.reset();
    ReturnFreedTemporary(size);
    // The converted text counts against the load's memory while it is held beside the parser's
    // copy of it.
    if (!budget.Take(size_t(utf8->size())))
        return nullptr;
    auto converted = std::make_unique<ParserBuffer>(size_t(utf8->size()));
    budget.Give(size_t(utf8->size()));
    if (!converted->data)
        return nullptr;
    std::memcpy(converted->data, utf8->constData(), converted->size);
    utf8.reset();
    ReturnFreedTemporary(size);
    return converted;
}

// Finds the deepest element level of a document (its root is level 1), stopping at the first
// element beyond the limit. The parser's own walk visits the nodes at the cost of one call each.
class CDepthWalker : public pugi::xml_tree_walker {
public:
    explicit CDepthWalker(int limit)
        : m_limit(limit)
    {
    }
    bool for_each(pugi::xml_node& node) override
    {
        // depth() counts from the document's children, at 0.
        if (depth() >= m_deepest && node.type() == pugi::node_element)
            m_deepest = depth() + 1;
        return m_deepest <= m_limit;
    }
    int Deepest() const { return m_deepest; }

private:
    int m_limit;
    int m_deepest = 0;
};

// The most memory the tree of a load of the document takes beside its text: a node takes 64
// bytes, an attribute 40, in pages of 32 KB, and names and values lie in the text; counted with
// room to spare.
qint64 TreeBytesAtMost(pugi::xml_node document)
{
    constexpr qint64 kBytesPerNode = 128;
    constexpr qint64 kDocumentBytes = qint64(64) << 10;
    struct CCounter : pugi::xml_tree_walker {
        qint64 count = 0;
        bool for_each(pugi::xml_node& node) override
        {
            ++count;
            for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
                 attribute = attribute.next_attribute())
                ++count;
            return true;
        }
    } counter;
    document.traverse(counter);
    return kDocumentBytes + counter.count * kBytesPerNode;
}

int DeepestLevel(pugi::xml_document& document, int limit)
{
    CDepthWalker walker(limit);
    document.traverse(walker);
    return walker.Deepest();
}

// What the parser lets through but no save could write back readably: text outside the root, a
// declaration after the start, a document type after the root, more than one root.
bool IsWellFormedDocument(const pugi::xml_document& document)
{
    int roots = 0;
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
        case pugi::node_declaration:
            if (child != document.first_child())
                return false;
            break;
        case pugi::node_doctype:
            if (roots)
                return false;
            break;
        case pugi::node_element:
            ++roots;
            break;
        case pugi::node_comment:
        case pugi::node_pi:
            break;
        default:
            return false;
        }
    }
    return roots == 1;
}

// Parses the text (taking its buffer over) into a document of its own, so that a failure leaves
// the current one usable; no document when the text is missing, not well formed or nested too
// deep. A parse that runs out of memory is refused like any unreadable file.
CXmlData::ParsedDocument ParseDocumentText(std::unique_ptr<ParserBuffer> text)
{
    CXmlData::ParsedDocument parsed;
    try {
        if (!text || text->size == 0)
            return parsed;
        auto document = std::make_shared<pugi::xml_document>();
        const size_t size = text->size;
        // The document takes the buffer over and parses it in place.
        if (!document->load_buffer_inplace_own(text->Release(), size, kParseOptions, pugi::encoding_utf8)
            || !IsWellFormedDocument(*document))
            return parsed;
        const int deepest = DeepestLevel(*document, CXmlData::kMaxDepth);
        if (deepest > CXmlData::kMaxDepth)
            return parsed;
        parsed.document = std::move(document);
        parsed.deepest = deepest;
    } catch (const std::bad_alloc&) {
        parsed = {};
    }
    return parsed;
}

} // namespace

CXmlData::ParsedDocument ParseFile(const QString& path, qint64& bytesLeft)
{
    CXmlData::ParsedDocument parsed;
    CLoadBudget budget;
    std::unique_ptr<ParserBuffer> text;
    try {
        text = ReadDocumentText(path, budget);
    } catch (const std::bad_alloc&) {
        text.reset();
    }
    parsed = ParseDocumentText(std::move(text));
    bytesLeft = budget.Left();
    return parsed;
}

bool LoadsWithinBound(pugi::xml_node document,
    QByteArrayView text,
    qint64 keptBytes,
    const CXmlData::TextReadCheck& readsAsText)
{
    CLoadBudget budget;
    budget.LimitTo(text.size());
    // A document whose text and nodes fit with room to spare is not parsed again; a text the
    // caller's loader reads without a tree is not measured as one.
    if (text.size() + TreeBytesAtMost(document) + keptBytes <= budget.Left())
        return true;
    if (readsAsText && readsAsText(text))
        return true;
    std::unique_ptr<ParserBuffer> buffer;
    try {
        // The parser's own copy, as a load reads the file into one.
        buffer = std::make_unique<ParserBuffer>(size_t(text.size()));
        if (!buffer->data)
            return false;
        std::memcpy(buffer->data, text.data(), size_t(text.size()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const CXmlData::ParsedDocument parsed = ParseDocumentText(std::move(buffer));
    return parsed.document && budget.Left() >= keptBytes;
}

CXmlData::ParsedDocument ParseText(std::string_view text)
{
    std::unique_ptr<ParserBuffer> buffer;
    try {
        if (xml_encoding::IsReadableUtf8(text)) {
            buffer = std::make_unique<ParserBuffer>(text.size());
            if (buffer->data)
                std::memcpy(buffer->data, text.data(), text.size());
            else
                buffer.reset();
        }
    } catch (const std::bad_alloc&) {
        buffer.reset();
    }
    return ParseDocumentText(std::move(buffer));
}

bool ReadFileText(const QString& path, QByteArray& text, qint64& fileBytes, bool checkText)
{
    if (path.isEmpty() || path.size() > CXmlData::kMaxPathLength)
        return false;
    QFile file;
    if (!platform::OpenRegularFile(file, path))
        return false;
    fileBytes = file.size();
    if (fileBytes <= 0 || fileBytes > CXmlData::kMaxFileBytes)
        return false;
    QByteArray bytes(qsizetype(fileBytes), Qt::Uninitialized);
    if (file.read(bytes.data(), fileBytes) != fileBytes)
        return false;
    std::optional<QByteArray> converted;
    if (!xml_encoding::ReadableText(
            std::string_view(bytes.constData(), size_t(bytes.size())), converted, checkText))
        return false;
    if (!converted) {
        text = std::move(bytes);
        return true;
    }
    bytes = QByteArray();
    ReturnFreedTemporary(fileBytes);
    text = std::move(*converted);
    return true;
}

CXmlData::ParsedDocument ParseNodes(std::string_view text, qint64 maxBytes, int maxLevels)
{
    if (text.empty() || !xml_encoding::IsReadableUtf8(text))
        return {};
    CLoadBudget budget;
    budget.LimitToBytes(maxBytes);
    try {
        auto document = std::make_shared<pugi::xml_document>();
        if (!document->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8))
            return {};
        for (pugi::xml_node child = document->first_child(); child; child = child.next_sibling()) {
            const pugi::xml_node_type type = child.type();
            if (type != pugi::node_element && type != pugi::node_comment && type != pugi::node_pi)
                return {};
        }
        const int deepest = DeepestLevel(*document, maxLevels);
        if (deepest > maxLevels)
            return {};
        return { std::move(document), deepest };
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace xml_load
