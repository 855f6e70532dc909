#include "core/xml_encoding.h"

#include "platform/text_codec.h"

#include <QByteArrayView>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace xml_encoding {
namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

// The encoding named by the XML declaration at the start of 8-bit text; empty without one. The
// declaration's pseudo-attributes are read by name, as the parser reads them.
QByteArray DeclaredEncoding(std::string_view bytes)
{
    if (!StartsWith(bytes, "<?xml"))
        return {};
    std::string_view declaration = bytes.substr(0, std::min<size_t>(bytes.size(), 1024));
    const size_t close = declaration.find("?>");
    if (close == std::string_view::npos)
        return {};
    declaration = declaration.substr(5, close - 5);
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t at = 0;
    while (true) {
        while (at < declaration.size() && isBlank(declaration[at]))
            ++at;
        const size_t nameStart = at;
        while (at < declaration.size() && !isBlank(declaration[at]) && declaration[at] != '=')
            ++at;
        const std::string_view name = declaration.substr(nameStart, at - nameStart);
        while (at < declaration.size() && isBlank(declaration[at]))
            ++at;
        if (name.empty() || at >= declaration.size() || declaration[at] != '=')
            return {};
        ++at;
        while (at < declaration.size() && isBlank(declaration[at]))
            ++at;
        if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
            return {};
        const char quote = declaration[at++];
        const size_t end = declaration.find(quote, at);
        if (end == std::string_view::npos)
            return {};
        if (name == "encoding")
            return QByteArray(declaration.data() + at, qsizetype(end - at));
        at = end + 1;
    }
}

// Encodings whose characters take two or four bytes: an 8-bit file that names one of them
// names it wrongly (such a file came out of a tool that kept the declaration of a string).
bool IsWideEncodingName(const QByteArray& name)
{
    const QByteArray upper = name.toUpper();
    return upper.startsWith("UTF-16") || upper.startsWith("UTF-32") || upper.startsWith("UCS-")
        || upper.startsWith("ISO-10646-UCS");
}

// A character reference ("&#...;") at `at` (which points to the '&') to a code point that no text
// can hold (NUL, a surrogate, beyond U+10FFFF): the parser would turn it into bytes that are not
// UTF-8 and the text would be lost. Anything that is not a reference is left to the parser.
bool IsUnreadableReference(const unsigned char* at, const unsigned char* end)
{
    const unsigned char* c = at + 1;
    if (c >= end || *c != '#')
        return false;
    ++c;
    const bool hex = c < end && *c == 'x';
    c += hex;
    uint64_t value = 0;
    size_t digits = 0;
    for (; c < end; ++c, ++digits) {
        int digit = -1;
        if (*c >= '0' && *c <= '9')
            digit = *c - '0';
        else if (hex && *c >= 'a' && *c <= 'f')
            digit = *c - 'a' + 10;
        else if (hex && *c >= 'A' && *c <= 'F')
            digit = *c - 'A' + 10;
        if (digit < 0)
            break;
        value = std::min<uint64_t>(value * (hex ? 16 : 10) + uint64_t(digit), 0x110000);
    }
    if (digits == 0 || c >= end || *c != ';')
        return false; // not a reference: the parser keeps the text as it stands
    return value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF;
}

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// True when one of the eight bytes is zero (the bytes are all below 0x80).
constexpr bool HasZeroByte(uint64_t bytes)
{
    return ((bytes - kEveryByte) & ~bytes & kHighBits) != 0;
}

// The encoding the file's bytes must be converted from; empty for UTF-8, which the parser takes
// as it is. UTF-16 and UTF-32 are found by their byte order mark or their first character (whose
// bytes `skip` then tells to leave out), any other 8-bit encoding by the declaration. A UTF-8 file
// that declares a wide encoding declares it wrongly and is read as UTF-8.
QByteArray SourceEncoding(std::string_view bytes, size_t& skip)
{
    skip = 0;
    if (StartsWith(bytes, std::string_view("\xFF\xFE\0\0", 4))) {
        skip = 4;
        return "UTF-32LE";
    }
    if (StartsWith(bytes, std::string_view("\0\0\xFE\xFF", 4))) {
        skip = 4;
        return "UTF-32BE";
    }
    if (StartsWith(bytes, "\xFF\xFE")) {
        skip = 2;
        return "UTF-16LE";
    }
    if (StartsWith(bytes, "\xFE\xFF")) {
        skip = 2;
        return "UTF-16BE";
    }
    if (StartsWith(bytes, std::string_view("<\0", 2)))
        return "UTF-16LE";
    if (StartsWith(bytes, std::string_view("\0<", 2)))
        return "UTF-16BE";
    if (StartsWith(bytes, "\xEF\xBB\xBF"))
        return {};
    const QByteArray declared = DeclaredEncoding(bytes);
    if (declared.isEmpty() || declared.compare("UTF-8", Qt::CaseInsensitive) == 0
        || IsWideEncodingName(declared))
        return {};
    return declared;
}

} // namespace

bool IsReadableUtf8(std::string_view text)
{
    const auto* c = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = c + text.size();
    while (c < end) {
        while (end - c >= 8) {
            uint64_t bytes;
            std::memcpy(&bytes, c, sizeof bytes);
            if ((bytes & kHighBits) || HasZeroByte(bytes) || HasZeroByte(bytes ^ (kEveryByte * '&')))
                break;
            c += 8;
        }
        if (c >= end)
            break;
        if (*c < 0x80) {
            if (*c == 0 || (*c == '&' && IsUnreadableReference(c, end)))
                return false;
            ++c;
            continue;
        }
        // A run of bytes from 0x80 up holds whole sequences when the text is UTF-8: ASCII bytes
        // never fall inside one.
        const unsigned char* run = c;
        while (c < end && *c >= 0x80)
            ++c;
        if (!platform::IsValidUtf8(QByteArrayView(run, c - run)))
            return false;
    }
    return true;
}

bool ReadableText(std::string_view bytes, std::optional<QByteArray>& converted, bool checkText)
{
    converted.reset();
    size_t skip = 0;
    const QByteArray encoding = SourceEncoding(bytes, skip);
    if (encoding.isEmpty())
        return !checkText || IsReadableUtf8(bytes);
    // The file's bytes are converted where they lie.
    converted = platform::ConvertToUtf8(
        QByteArray::fromRawData(bytes.data() + skip, qsizetype(bytes.size() - skip)), encoding);
    return converted
        && (!checkText
            || IsReadableUtf8(std::string_view(converted->constData(), size_t(converted->size()))));
}

} // namespace xml_encoding
