#include "core/xml_data.h"

#include "core/xml_encoding.h"
#include "core/xml_load_bounds.h"
#include "core/xml_writer.h"
#include "platform/atomic_file.h"
#include "platform/number_text.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

using xml_writer::kDeclaration;
using xml_writer::kIndent;
using xml_writer::kSaveFormat;

namespace {

constexpr int kMaxErrorTextLength = 1023;

bool IsNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// An element name that an XML file can hold (UTF-8).
bool IsXmlName(const char* name)
{
    if (!name || !IsNameStart(static_cast<unsigned char>(*name)))
        return false;
    for (const char* c = name + 1; *c; ++c) {
        if (!IsNameChar(static_cast<unsigned char>(*c)))
            return false;
    }
    return true;
}

// A path of child element names joined by '/', which needs no XPath evaluation.
bool IsPlainPath(const char* path)
{
    bool atStepStart = true;
    for (const char* c = path; *c; ++c) {
        const auto ch = static_cast<unsigned char>(*c);
        if (ch == '/') {
            if (atStepStart)
                return false;
            atStepStart = true;
        } else if (atStepStart ? IsNameStart(ch) && ch != ':' : IsNameChar(ch) && ch != ':') {
            atStepStart = false;
        } else {
            return false;
        }
    }
    return !atStepStart;
}

bool HasDeclaration(const pugi::xml_document& document)
{
    return document.first_child().type() == pugi::node_declaration;
}

// A file can be read back only when it holds exactly one root element.
bool HasOneRoot(const pugi::xml_document& document)
{
    int roots = 0;
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling())
        roots += child.type() == pugi::node_element;
    return roots == 1;
}

// The file is always written as UTF-8: a declaration that names another encoding (a file
// read from UTF-16) is made to say so, or readers would decode the bytes wrongly.
void DeclareUtf8(pugi::xml_document& document)
{
    if (!HasDeclaration(document))
        return;
    pugi::xml_attribute encoding = document.first_child().attribute("encoding");
    if (encoding && QByteArray(encoding.value()).compare("UTF-8", Qt::CaseInsensitive) != 0)
        encoding.set_value("UTF-8");
}

// Replaces the element's text by the value, as the DOM's text property does: its text and its
// child elements go and one text holds the value. Comments and processing instructions in it
// stay, as everywhere in an in-place rewrite. A text the element holds itself (as loaded) is
// replaced there; otherwise the first text node is, or one is added.
void PutText(pugi::xml_node element, const char* value)
{
    const bool embedded = *element.value() != '\0';
    pugi::xml_node first = element.first_child();
    if (!first) {
        if (embedded || *value)
            element.text().set(value);
        return;
    }
    if (!embedded && first.type() == pugi::node_pcdata && !first.next_sibling()) {
        if (*value)
            first.set_value(value);
        else
            element.remove_child(first);
        return;
    }
    pugi::xml_node text;
    for (pugi::xml_node child = first, next; child; child = next) {
        next = child.next_sibling();
        if (child.type() == pugi::node_comment || child.type() == pugi::node_pi)
            continue;
        if (!embedded && !text && child.type() == pugi::node_pcdata)
            text = child;
        else
            element.remove_child(child);
    }
    if (embedded) {
        element.text().set(value);
    } else if (!*value) {
        if (text)
            element.remove_child(text);
    } else if (text) {
        text.set_value(value);
    } else {
        element.append_child(pugi::node_pcdata).set_value(value);
    }
}

// Numbers are written often (every field of every item on each save): formatted without
// going through a QString.
void PutInt(pugi::xml_node element, int32_t value)
{
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value).ptr;
    *end = '\0';
    PutText(element, buffer);
}

// Text of the document, which is UTF-8: a U+FEFF at its start is a character of the text, not a
// byte order mark, which QString::fromUtf8 would drop.
QString FromUtf8Text(const char* utf8)
{
    QString text;
    while (std::strncmp(utf8, "\xEF\xBB\xBF", 3) == 0) {
        text.append(QChar(0xFEFF));
        utf8 += 3;
    }
    return text.isEmpty() ? QString::fromUtf8(utf8) : text + QString::fromUtf8(utf8);
}

void AppendTextOf(pugi::xml_node node, QByteArray& text)
{
    if (node.type() == pugi::node_element)
        text.append(node.value());
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text.append(child.value());
        else if (child.type() == pugi::node_element)
            AppendTextOf(child, text);
    }
}

// Why a save whose load would take more memory than a load may is refused.
QString BeyondLoadBoundText(const QString& path)
{
    return QStringLiteral("%1: 読み込みに要するメモリがファイルの %2 倍の上限を超えるため書き込めません")
        .arg(path)
        .arg(CXmlData::kLoadBytesPerFileByte);
}

} // namespace

QString CXmlData::TooLargeText(const QString& path)
{
    return QStringLiteral("%1: 読み込める大きさの上限 (%2 バイト) を超えるため書き込めません")
        .arg(path)
        .arg(kMaxFileBytes);
}

CXmlData::CXmlData()
{
    CreateDocument();
}

int32_t CXmlData::CreateDocument()
{
    m_root = pugi::xml_node();
    m_deepestLevel = 0;
    m_document = std::make_shared<pugi::xml_document>();
    m_result = S_OK;
    return m_result;
}

void CXmlData::SetErrorText(const QString& text)
{
    m_errorText = text.left(kMaxErrorTextLength);
}

bool CXmlData::CreateXmlData(const QString& path, const QString& rootName)
{
    if (path.isEmpty() || path.size() > kMaxPathLength) {
        SetErrorText(QStringLiteral("CreateXmlData引数エラー"));
        return false;
    }
    if (QFileInfo::exists(path)) {
        SetErrorText(QStringLiteral("CreateXmlDataファイルが既に存在しています"));
        return true;
    }
    const QByteArray name = rootName.toUtf8();
    if (!IsXmlName(name.constData())) {
        SetErrorText(QStringLiteral("CreateXmlDataルートノード作成エラー"));
        return false;
    }
    const QByteArray bytes = QByteArray(kDeclaration) + '<' + name + " />\n";
    QString cause;
    if (!platform::WriteFileAtomically(path, bytes, &cause)) {
        SetErrorText(QStringLiteral("CreateXmlData saveエラー: ") + cause);
        return false;
    }
    return true;
}

bool CXmlData::LoadXmlData(const QString& path)
{
    m_path.clear();
    if (path.isEmpty() || path.size() > kMaxPathLength) {
        SetErrorText(QStringLiteral("LoadXmlData 引数エラー"));
        return false;
    }
    if (!QFileInfo::exists(path)) {
        SetErrorText(QStringLiteral("LoadXmlData ファイルが存在しません"));
        return false;
    }
    // The text, the tree and the checks of the load within its memory bound. The document held
    // before goes after the bound ends: its pages were never counted against it.
    qint64 left = 0;
    const ParsedDocument parsed = xml_load::ParseFile(path, left);
    if (!AdoptDocument(path, parsed))
        return false;
    m_loadBytesLeft = left;
    return true;
}

bool CXmlData::LoadXmlText(const QString& path, std::string_view text)
{
    m_path.clear();
    if (path.isEmpty() || path.size() > kMaxPathLength) {
        SetErrorText(QStringLiteral("LoadXmlData 引数エラー"));
        return false;
    }
    return AdoptDocument(path, xml_load::ParseText(text));
}

bool CXmlData::AdoptDocument(const QString& path, const ParsedDocument& parsed)
{
    m_result = parsed.document ? S_OK : E_FAIL;
    if (!parsed.document) {
        SetErrorText(QStringLiteral("LoadXmlData loadエラー"));
        return false;
    }
    pugi::xml_node root = parsed.document->document_element();
    if (!root) {
        SetErrorText(QStringLiteral("LoadXmlData ルートノード読込みエラー"));
        return false;
    }
    m_document = parsed.document;
    m_root = root;
    m_deepestLevel = parsed.deepest;
    m_path = path;
    return true;
}

bool CXmlData::SaveXmlText(const QString& path, QByteArrayView text)
{
    if (path.isEmpty() || path.size() > kMaxPathLength) {
        SetErrorText(QStringLiteral("SaveXmlData 引数エラー"));
        return false;
    }
    return WriteWholeFile(path, text, text.size() > kMaxFileBytes);
}

bool CXmlData::SaveXmlData(const QString& path, qint64 keptBytes, const TextReadCheck& readsAsText)
{
    if (path.isEmpty() || path.size() > kMaxPathLength) {
        SetErrorText(QStringLiteral("SaveXmlData 引数エラー"));
        return false;
    }
    pugi::xml_document& document = *m_document;
    // A document without its one root element (nothing loaded) would replace the file by one
    // that cannot be read back.
    if (!HasOneRoot(document)) {
        m_result = E_FAIL;
        SetErrorText(QStringLiteral("SaveXmlData saveエラー"));
        return false;
    }
    DeclareUtf8(document);
    // The file's text is made first, so that a file a load would refuse is never written.
    QByteArray text;
    bool tooLarge = false;
    bool printed = false;
    try {
        QBuffer buffer(&text);
        buffer.open(QIODevice::WriteOnly);
        // Beyond the size a load reads the text stops there.
        xml_writer::CDeviceWriter writer(buffer, kMaxFileBytes);
        if (!HasDeclaration(document))
            writer.write(kDeclaration, sizeof(kDeclaration) - 1);
        if (m_deepestLevel <= kIndentedLevels) {
            document.save(writer, kIndent, kSaveFormat | pugi::format_no_declaration, pugi::encoding_utf8);
        } else {
            for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling())
                xml_writer::WriteBoundedNode(writer, child, 1);
        }
        tooLarge = writer.TooLarge();
        printed = writer.Flush();
    } catch (const std::bad_alloc&) {
        printed = false;
    }
    if (!printed && !tooLarge) {
        m_result = E_FAIL;
        SetErrorText(
            QStringLiteral("SaveXmlData saveエラー: ") + QString::fromLocal8Bit(std::strerror(ENOMEM)));
        return false;
    }
    // A text whose tree, with what the caller keeps of it, would take more than a load may take
    // could not be opened again either, unless the caller's loader reads it without a tree.
    if (!tooLarge && !xml_load::LoadsWithinBound(document, text, keptBytes, readsAsText)) {
        m_result = E_FAIL;
        SetErrorText(QStringLiteral("SaveXmlData saveエラー: ") + BeyondLoadBoundText(path));
        return false;
    }
    return WriteWholeFile(path, text, tooLarge);
}

bool CXmlData::WriteWholeFile(const QString& path, QByteArrayView text, bool tooLarge)
{
    // A file larger than a load reads could not be opened again: the file stays as it is.
    if (tooLarge) {
        m_result = E_FAIL;
        SetErrorText(QStringLiteral("SaveXmlData saveエラー: ") + TooLargeText(path));
        return false;
    }
    QString cause;
    const bool saved = platform::WriteFileAtomically(
        path, [text](QIODevice& device) { return device.write(text.data(), text.size()) == text.size(); },
        &cause);
    m_result = saved ? S_OK : E_FAIL;
    if (!saved) {
        SetErrorText(QStringLiteral("SaveXmlData saveエラー: ") + cause);
        return false;
    }
    return true;
}

pugi::xml_node CXmlData::Select(pugi::xml_node element, const char* path) const
{
    if (!path || !*path)
        return pugi::xml_node();
    if (IsPlainPath(path)) {
        pugi::xml_node node = element;
        const char* step = path;
        std::string name;
        while (node && *step) {
            const char* end = step;
            while (*end && *end != '/')
                ++end;
            if (*end) {
                name.assign(step, end);
                node = node.child(name.c_str());
                step = end + 1;
            } else {
                node = node.child(step);
                step = end;
            }
        }
        return node;
    }
    try {
        return element.select_node(path).node();
    } catch (const pugi::xpath_exception&) {
        return pugi::xml_node();
    }
}

bool CXmlData::CheckElement(pugi::xml_node element, const char* operation)
{
    if (!element) {
        SetErrorText(QString::fromLatin1(operation) + QStringLiteral(" 引数エラー"));
        return false;
    }
    if (!IsLoaded()) {
        SetErrorText(QString::fromLatin1(operation) + QStringLiteral(" 未読込みエラー"));
        return false;
    }
    return true;
}

pugi::xml_node CXmlData::FindNode(pugi::xml_node element, const char* path, const char* operation)
{
    if (!CheckElement(element, operation))
        return pugi::xml_node();
    pugi::xml_node node = Select(element, path);
    if (!node)
        SetErrorText(QString::fromLatin1(operation) + QStringLiteral(" selectSingleNodeエラー"));
    return node;
}

bool CXmlData::CheckWritable(pugi::xml_node node, bool textFits, const char* operation)
{
    if (node.type() != pugi::node_element || !textFits) {
        SetErrorText(QString::fromLatin1(operation) + QStringLiteral(" put_textエラー"));
        return false;
    }
    return true;
}

bool CXmlData::GetNodeText(pugi::xml_node element, const char* path, QString& text)
{
    pugi::xml_node node = FindNode(element, path, "GetNodeText");
    if (!node)
        return false;
    text = ThisNodeText(node);
    return true;
}

bool CXmlData::GetNodeInt(pugi::xml_node element, const char* path, int32_t& value)
{
    pugi::xml_node node = FindNode(element, path, "GetNodeText");
    if (!node)
        return false;
    value = ThisNodeInt(node);
    return true;
}

bool CXmlData::SetNodeText(pugi::xml_node element, const char* path, const QString& text)
{
    pugi::xml_node node = FindNode(element, path, "SetNodeText");
    if (!node || !CheckWritable(node, IsXmlText(text), "SetNodeText"))
        return false;
    PutText(node, text.toUtf8().constData());
    return true;
}

bool CXmlData::SetNodeInt(pugi::xml_node element, const char* path, int32_t value)
{
    pugi::xml_node node = FindNode(element, path, "SetNodeText");
    if (!node || !CheckWritable(node, true, "SetNodeText"))
        return false;
    PutInt(node, value);
    return true;
}

bool CXmlData::SetThisNodeText(pugi::xml_node element, const QString& text)
{
    if (!CheckElement(element, "SetThisNodeText")
        || !CheckWritable(element, IsXmlText(text), "SetThisNodeText"))
        return false;
    PutText(element, text.toUtf8().constData());
    return true;
}

bool CXmlData::SetThisNodeInt(pugi::xml_node element, int32_t value)
{
    if (!CheckElement(element, "SetThisNodeText") || !CheckWritable(element, true, "SetThisNodeText"))
        return false;
    PutInt(element, value);
    return true;
}

pugi::xml_node CXmlData::AddNode(pugi::xml_node parent, const char* name)
{
    if (!parent) {
        SetErrorText(QStringLiteral("AddNode 引数エラー"));
        return pugi::xml_node();
    }
    pugi::xml_node element;
    if (IsXmlName(name))
        element = parent.append_child(name);
    if (!element) {
        SetErrorText(QStringLiteral("AddNode createElementエラー"));
        return element;
    }
    int level = 0;
    for (pugi::xml_node ancestor = element; ancestor.type() == pugi::node_element;
         ancestor = ancestor.parent())
        ++level;
    m_deepestLevel = std::max(m_deepestLevel, level);
    return element;
}

bool CXmlData::AddTextNode(pugi::xml_node parent, const char* name, const QString& text)
{
    pugi::xml_node element = AddNode(parent, name);
    return element && SetThisNodeText(element, text);
}

bool CXmlData::AddIntNode(pugi::xml_node parent, const char* name, int32_t value)
{
    pugi::xml_node element = AddNode(parent, name);
    return element && SetThisNodeInt(element, value);
}

bool CXmlData::IsXmlText(const QString& text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20) {
            if (c != u'\t' && c != u'\n')
                return false;
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= size || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if ((c >= 0xDC00 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            return false;
        }
    }
    return true;
}

QString CXmlData::ThisNodeText(pugi::xml_node element)
{
    const char* embedded = element.type() == pugi::node_element ? element.value() : "";
    pugi::xml_node first = element.first_child();
    if (!first)
        return *embedded ? FromUtf8Text(embedded) : QString();
    if (!*embedded && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)
        && !first.next_sibling())
        return FromUtf8Text(first.value());
    QByteArray text;
    AppendTextOf(element, text);
    return FromUtf8Text(text.constData());
}

int32_t CXmlData::ThisNodeInt(pugi::xml_node element)
{
    // Numbers are read for every field of every item on load: the first text is taken
    // directly; only a number in nested elements needs the whole text gathered.
    const char* text = element.child_value();
    return *text ? platform::AToI(text) : platform::WToI(ThisNodeText(element));
}

bool CXmlData::ReadFileText(const QString& path, QByteArray& text, qint64& fileBytes, bool checkText)
{
    return xml_load::ReadFileText(path, text, fileBytes, checkText);
}

CXmlData::ParsedDocument CXmlData::ParseNodes(std::string_view text, qint64 maxBytes, int maxLevels)
{
    return xml_load::ParseNodes(text, maxBytes, maxLevels);
}

void CXmlData::AppendNode(QByteArray& out, pugi::xml_node node, int level)
{
    xml_writer::CByteArrayWriter writer(out);
    node.print(writer, kIndent, kSaveFormat, pugi::encoding_utf8, unsigned(level - 1));
}

std::optional<QByteArray> CXmlData::SavedDeclaration(std::string_view declaration)
{
    pugi::xml_document document;
    if (!xml_encoding::IsReadableUtf8(declaration)
        || !document.load_buffer(
            declaration.data(), declaration.size(), xml_load::kParseOptions, pugi::encoding_utf8)
        || !HasDeclaration(document) || document.first_child().next_sibling())
        return std::nullopt;
    DeclareUtf8(document);
    QByteArray out;
    xml_writer::CByteArrayWriter writer(out);
    document.save(writer, kIndent, kSaveFormat | pugi::format_no_declaration, pugi::encoding_utf8);
    return out;
}
