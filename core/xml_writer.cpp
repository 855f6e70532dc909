/*
 * Writes a pugixml node as indented XML down to a fixed depth and unindented below it.
 * WriteBoundedNode decides per node: without element children it lets pugixml print the node
 * indented at level - 1; with mixed content, or at CXmlData::kIndentedLevels or deeper, it prints
 * the node raw on one indented line; otherwise it writes the start tag itself, recurses into each
 * child at level + 1, and closes the tag at the same indent. WriteEscapedAttribute escapes
 * attribute values for the hand-written start tags, and WriteIndent caps the tabs at eight.
 */
#include "core/xml_writer.h"

#include "core/xml_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace xml_writer {
namespace {

// The tabs of one indentation level each, for the levels the save indents.
void WriteIndent(pugi::xml_writer& writer, int levels)
{
    // Levels deeper than eight are written with eight tabs.
    static constexpr char kTabs[] = "\t\t\t\t\t\t\t\t";
    writer.write(kTabs, size_t(std::min<int>(levels, int(sizeof(kTabs) - 1))));
}

void WriteEscapedAttribute(pugi::xml_writer& writer, const char* value)
{
    // `run` marks where the current stretch of plain characters starts. Each pass writes that
    // stretch, then one reference for the character that stopped it.
    for (const char* run = value; *value; run = value) {
        // Control characters below 0x20 also end a run. An XML reader turns a raw tab or newline
        // inside an attribute into a space, so these must be written as references to read back as
        // the same bytes.
        while (*value && *value != '&' && *value != '<' && *value != '>' && *value != '"'
            && static_cast<unsigned char>(*value) >= 0x20)
            ++value;
        writer.write(run, size_t(value - run));
        if (!*value)
            break;
        char reference[8];
        switch (*value) {
        case '&':
            writer.write("&amp;", 5);
            break;
        case '<':
            writer.write("&lt;", 4);
            break;
        case '>':
            writer.write("&gt;", 4);
            break;
        case '"':
            writer.write("&quot;", 6);
            break;
        default:
            // A tab (9) becomes "&#9;". The longest reference, "&#31;", has five characters and
            // fits the eight-byte buffer.
            writer.write(reference,
                size_t(
                    std::snprintf(reference, sizeof reference, "&#%d;", static_cast<unsigned char>(*value))));
        }
        ++value;
    }
}

} // namespace

void WriteBoundedNode(pugi::xml_writer& writer, pugi::xml_node node, int level)
{
    // A node is elements-only when it is an element with children and no embedded text of its own
    // (kParseOptions keeps an element's first text in its value). Any non-element child clears the
    // flag in the loop below.
    bool elementsOnly = node.type() == pugi::node_element && node.first_child() && !*node.value();
    bool hasElements = false;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        elementsOnly = elementsOnly && child.type() == pugi::node_element;
        hasElements = hasElements || child.type() == pugi::node_element;
    }
    // With no element children, pugixml's own indented print at depth level - 1 gives the same
    // layout a whole-document save would.
    if (!hasElements) {
        node.print(writer, kIndent, kSaveFormat, pugi::encoding_utf8, unsigned(level - 1));
        return;
    }
    WriteIndent(writer, level - 1);
    // If a node mixes text with elements, re-indenting it would add whitespace to its text, so it
    // is printed raw. At kIndentedLevels or deeper, raw printing keeps deep nesting from adding
    // tabs per level.
    if (!elementsOnly || level >= CXmlData::kIndentedLevels) {
        node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        writer.write("\n", 1);
        return;
    }
    const char* name = node.name();
    writer.write("<", 1);
    writer.write(name, std::strlen(name));
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        writer.write(" ", 1);
        writer.write(attribute.name(), std::strlen(attribute.name()));
        writer.write("=\"", 2);
        WriteEscapedAttribute(writer, attribute.value());
        writer.write("\"", 1);
    }
    writer.write(">\n", 2);
    // Children go one level deeper. The closing tag reuses the opening tag's indent, so the pair
    // lines up.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        WriteBoundedNode(writer, child, level + 1);
    WriteIndent(writer, level - 1);
    writer.write("</", 2);
    writer.write(name, std::strlen(name));
    writer.write(">\n", 2);
}

} // namespace xml_writer
