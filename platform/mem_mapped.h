#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// A named block of memory shared between processes of the same user, with the lifetime of a
// Windows page-file mapping: the block lives while any process holds it, and a block left
// behind by a process that died is recreated zero-filled by its next creator.
//
// A block lives under its usual name in the system's shared-memory folder, which every user
// shares. When that name holds something that is not the user's own block (another user's file,
// a FIFO, a link, a folder), the block lives in a file in the user's private runtime folder
// instead, and every holder finds it there until its last holder lets go.
class CMemMapped {
public:
    CMemMapped() = default;
    virtual ~CMemMapped();
    CMemMapped(const CMemMapped&) = delete;
    CMemMapped& operator=(const CMemMapped&) = delete;

    // Maps `size` bytes of the block named `name`, creating it zero-filled when no live
    // holder has it. A second call releases the first mapping first. Returns the address, or
    // nullptr (object left empty) on failure: an existing block smaller than size, or neither
    // the usual name nor the private runtime folder can hold the block. A block that is not
    // the user's own (another owner, open to group or others, not a file) is never mapped.
    void* Create(uint32_t size, const QString& name);

    // Maps the block only when a live holder has it; never creates one. nullptr (object left
    // empty) when there is none, or on the failures of Create.
    void* Open(uint32_t size, const QString& name);
    // Maps the live block in the file its creator named (BlockFile()); never creates one.
    void* OpenFile(uint32_t size, const QString& path);

    void* View() const { return m_view; }
    // The file in the private runtime folder that holds the mapped block; empty while the
    // block lies under its usual name, or nothing is mapped.
    QString BlockFile() const;
    // What the last Create or Open found under the usual name that is not the user's own block
    // ("/dev/shm/NAME.1000: a FIFO of user 1001"), and why the runtime folder could not stand
    // in when it could not; empty when nothing was in the way.
    QString Obstacle() const { return m_obstacle; }

    // A short section of exclusive access among every process that maps the block (for a
    // field written behind a flag). Waits at most timeoutMs; false when it is not granted then
    // or nothing is mapped. The system ends the section of a process that dies, so a section
    // found open always has a live holder.
    bool EnterSection(int timeoutMs);
    void LeaveSection();

    // True when the name already named a live block when Create last ran.
    bool existed = false;

private:
    void* Map(uint32_t size, const QString& name, bool mayCreate);
    void Release();

    int m_mappingHandle = -1; // the block's descriptor; holds a read lock while mapped
    void* m_view = nullptr;
    uint32_t m_size = 0;
    bool m_inFile = false; // the block lies in a file of the runtime folder
    QByteArray m_placePath; // its shared-memory name ("/NAME.uid") or its file's path
    QString m_obstacle;
    bool m_inSection = false;
};
