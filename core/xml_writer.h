#pragma once

#include <QByteArray>
#include <QIODevice>
#include <cstddef>
#include <pugixml.hpp>
#include <string>

// How the XML files are written: the declaration every file starts with, the indentation of every
// save, the writers that take the parser's output, and the writing of documents nested deeper than
// the files' own records.
namespace xml_writer {

inline constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// How every save prints nodes: one tab per level. A face kept as text prints its parsed parts and
// its declaration with these too, so that its bytes stay those of the document's save.
inline constexpr char kIndent[] = "\t";
inline constexpr unsigned kSaveFormat = pugi::format_indent;

// Streams pugixml's output into a device and remembers whether every write went through. The
// parser hands over its output in pieces of a few kilobytes; they are gathered into large blocks
// so that the device writes each block straight through, in a few system calls per file. Output
// beyond `maxBytes` is not written: the write fails, TooLarge telling why.
class CDeviceWriter : public pugi::xml_writer {
public:
    CDeviceWriter(QIODevice& device, qint64 maxBytes)
        : m_device(device)
        , m_left(maxBytes)
    {
        m_block.reserve(kBlockBytes);
    }
    void write(const void* data, size_t size) override
    {
        if (!m_ok)
            return;
        if (qint64(size) > m_left) {
            m_tooLarge = true;
            m_ok = false;
            return;
        }
        m_left -= qint64(size);
        if (m_block.size() + size > kBlockBytes && !Flush())
            return;
        if (size >= kBlockBytes) {
            m_ok = m_device.write(static_cast<const char*>(data), qint64(size)) == qint64(size);
            return;
        }
        m_block.append(static_cast<const char*>(data), size);
    }
    // Hands what is gathered to the device; false when any write failed.
    bool Flush()
    {
        if (m_ok && !m_block.empty())
            m_ok = m_device.write(m_block.data(), qint64(m_block.size())) == qint64(m_block.size());
        m_block.clear();
        return m_ok;
    }
    bool TooLarge() const { return m_tooLarge; }

private:
    static constexpr size_t kBlockBytes = size_t(1) << 16;
    QIODevice& m_device;
    std::string m_block;
    qint64 m_left;
    bool m_ok = true;
    bool m_tooLarge = false;
};

// Gathers pugixml's output in a byte array.
class CByteArrayWriter : public pugi::xml_writer {
public:
    explicit CByteArrayWriter(QByteArray& out)
        : m_out(out)
    {
    }
    void write(const void* data, size_t size) override
    {
        m_out.append(static_cast<const char*>(data), qsizetype(size));
    }

private:
    QByteArray& m_out;
};

// Writes a node at the level (the root element is level 1) with one tab of indentation per
// level down to the deepest level the records of the files have; what lies deeper is written on
// the line of the element that holds it, as it is, so that elements a file nests beyond its
// records (kept as they are) never grow the file with the square of their depth.
void WriteBoundedNode(pugi::xml_writer& writer, pugi::xml_node node, int level);

} // namespace xml_writer
