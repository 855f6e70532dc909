/*
 * Maps the shared parameter block and moves text and numbers through its UTF-16 cells. The block
 * is mapped through a file named in the environment, or else under its name with the instance
 * suffix. Cells hold NUL-terminated text, and numbers travel as decimal text.
 */
#include "core/pm_param_block.h"

#include "platform/number_text.h"

#include <algorithm>

QString PmParamBlockName()
{
    return QString::fromUtf16(kPmParamBlockName) + qEnvironmentVariable("KALEIDRA_INSTANCE_SUFFIX");
}

PmParamBlock* OpenPmParamBlock(CMemMapped& memory)
{
    // An unset or empty variable means the block is opened under its name; otherwise the named
    // file is mapped. Both are mapped at the size of PmParamBlock.
    const QString file = qEnvironmentVariable(kPmParamFileVariable);
    void* view = file.isEmpty() ? memory.Open(sizeof(PmParamBlock), PmParamBlockName())
                                : memory.OpenFile(sizeof(PmParamBlock), file);
    return static_cast<PmParamBlock*>(view);
}

QString ReadPmText(std::span<const char16_t> cell)
{
    const auto end = std::find(cell.begin(), cell.end(), u'\0');
    return QString::fromUtf16(cell.data(), end - cell.begin());
}

bool WritePmText(std::span<char16_t> cell, QStringView text)
{
    // The text must leave room for the terminator, so a 256-character cell takes at most 255
    // characters, and an empty cell takes nothing.
    if (cell.empty() || size_t(text.size()) >= cell.size())
        return false;
    const auto* source = reinterpret_cast<const char16_t*>(text.utf16());
    const auto written = std::copy_n(source, text.size(), cell.begin());
    // Zeroing the rest of the cell clears whatever a longer earlier text left behind.
    std::fill(written, cell.end(), u'\0');
    return true;
}

int32_t ReadPmNumber(std::span<const char16_t> cell)
{
    return platform::WToI(ReadPmText(cell));
}

void WritePmNumber(std::span<char16_t> cell, int32_t value)
{
    WritePmText(cell, platform::FormatInt(value));
}
