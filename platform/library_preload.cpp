#include "platform/library_preload.h"

#include <QFile>

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <optional>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// What a library's dynamic section names: the libraries it needs, and the folders it asks to
// find them in ($ORIGIN put in).
struct DynamicNames {
    std::vector<std::string> needed;
    std::vector<std::string> searchFolders;
};

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::vector<std::string> SplitFolders(const std::string& list, const std::string& origin)
{
    std::vector<std::string> folders;
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find_first_of(":;", begin);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(begin, end - begin);
        for (const char* token : { "${ORIGIN}", "$ORIGIN" }) {
            for (size_t at = folder.find(token); at != std::string::npos; at = folder.find(token))
                folder.replace(at, std::strlen(token), origin);
        }
        if (!folder.empty())
            folders.push_back(folder);
        begin = end + 1;
    }
    return folders;
}

// Reads the dynamic section of the regular file at `path`; nothing for what is no library of
// this program's kind or is cut short.
DynamicNames ReadDynamicNames(const std::string& path)
{
    DynamicNames names;
    // Not blocking: a pipe planted under the name is no library and is not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return names;
    struct stat status { };
    void* mapped = MAP_FAILED;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && size_t(status.st_size) >= sizeof(ElfW(Ehdr)))
        mapped = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return names;
    const size_t size = size_t(status.st_size);
    const auto* bytes = static_cast<const unsigned char*>(mapped);
    const auto within
        = [size](uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };
    ElfW(Ehdr) header;
    std::memcpy(&header, bytes, sizeof header);
    const bool usable = std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0
        && header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)
        && header.e_phentsize == sizeof(ElfW(Phdr))
        && within(header.e_phoff, uint64_t(header.e_phnum) * sizeof(ElfW(Phdr)));
    std::vector<ElfW(Phdr)> segments(usable ? header.e_phnum : 0);
    if (usable)
        std::memcpy(segments.data(), bytes + header.e_phoff, segments.size() * sizeof(ElfW(Phdr)));
    // A dynamic section's addresses are where the library lies once loaded: the file offset is
    // found through the loaded segment that holds the address.
    const auto fileOffset = [&segments](uint64_t address) -> std::optional<uint64_t> {
        for (const ElfW(Phdr) & segment : segments) {
            if (segment.p_type == PT_LOAD && address >= segment.p_vaddr
                && address - segment.p_vaddr < segment.p_filesz)
                return address - segment.p_vaddr + segment.p_offset;
        }
        return std::nullopt;
    };
    for (const ElfW(Phdr) & segment : segments) {
        if (segment.p_type != PT_DYNAMIC || !within(segment.p_offset, segment.p_filesz))
            continue;
        std::vector<ElfW(Dyn)> entries(segment.p_filesz / sizeof(ElfW(Dyn)));
        std::memcpy(entries.data(), bytes + segment.p_offset, entries.size() * sizeof(ElfW(Dyn)));
        uint64_t table = 0;
        uint64_t tableSize = 0;
        for (const ElfW(Dyn) & entry : entries) {
            if (entry.d_tag == DT_STRTAB)
                table = entry.d_un.d_ptr;
            else if (entry.d_tag == DT_STRSZ)
                tableSize = entry.d_un.d_val;
        }
        const std::optional<uint64_t> tableAt = fileOffset(table);
        if (!tableAt || !within(*tableAt, tableSize))
            break;
        const auto text = [&](uint64_t offset) {
            if (offset >= tableSize)
                return std::string();
            const char* start = reinterpret_cast<const char*>(bytes + *tableAt + offset);
            return std::string(start, ::strnlen(start, size_t(tableSize - offset)));
        };
        for (const ElfW(Dyn) & entry : entries) {
            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == DT_NEEDED)
                names.needed.push_back(text(entry.d_un.d_val));
            else if (entry.d_tag == DT_RUNPATH || entry.d_tag == DT_RPATH)
                for (std::string& folder : SplitFolders(text(entry.d_un.d_val), FolderOf(path)))
                    names.searchFolders.push_back(std::move(folder));
        }
        break;
    }
    ::munmap(mapped, size);
    return names;
}

bool IsLoaded(const std::string& name)
{
    void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

bool IsRegular(const std::string& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

class CPreloader {
public:
    CPreloader()
    {
        if (const char* list = ::getenv("LD_LIBRARY_PATH"))
            m_libraryPath = SplitFolders(list, ".");
        // The folders of what is loaded already: where the system's libraries lie.
        ::dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* folders) {
                if (info->dlpi_name && info->dlpi_name[0] == '/')
                    static_cast<std::set<std::string>*>(folders)->insert(FolderOf(info->dlpi_name));
                return 0;
            },
            &m_systemFolders);
    }

    // Loads what the library at `path` needs, those needed by each first.
    void LoadNeededBy(const std::string& path)
    {
        const DynamicNames names = ReadDynamicNames(path);
        for (const std::string& name : names.needed) {
            if (name.empty() || name.find('/') != std::string::npos || !m_seen.insert(name).second
                || IsLoaded(name))
                continue;
            // Found as the loader finds it: the user's library path first, then the folders the
            // library asks for; a library found in neither is asked for by its name alone.
            std::string found = Find(name, m_libraryPath);
            std::string loadAs = name;
            if (found.empty()) {
                found = Find(name, names.searchFolders);
                loadAs = found.empty() ? name : found;
            }
            if (found.empty())
                found = Find(name, { m_systemFolders.begin(), m_systemFolders.end() });
            if (!found.empty())
                LoadNeededBy(found);
            // Kept loaded, as the library that needs it keeps it.
            ::dlopen(loadAs.c_str(), RTLD_LAZY);
        }
    }

private:
    static std::string Find(const std::string& name, const std::vector<std::string>& folders)
    {
        for (const std::string& folder : folders) {
            const std::string candidate = folder + '/' + name;
            if (IsRegular(candidate))
                return candidate;
        }
        return {};
    }

    std::vector<std::string> m_libraryPath;
    std::set<std::string> m_systemFolders;
    std::set<std::string> m_seen;
};

} // namespace

void PreloadNeededLibraries(const QString& path)
{
    CPreloader().LoadNeededBy(QFile::encodeName(path).toStdString());
}

} // namespace platform
