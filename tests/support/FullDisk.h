// A folder on a full disk, for tests of files written when nothing more fits.
//
// Where the test may mount file systems (root with the right to mount), the folder is a small
// tmpfs of its own, and Fill() takes its last free block: every write into it then fails with
// "No space left on device", as on a real full disk. Elsewhere (a container that forbids mounts)
// the folder is an ordinary one, and Fill() routes the data of every file the program writes
// there through SafeFileWriter to /dev/full, which fails the same way.
//
//     FullDisk disk;
//     write the earlier file into disk.Folder() ...
//     disk.Fill();
//     ... the code under test writes the file again, and must fail ...
//     disk.Free();
#pragma once

#include <QString>
#include <QTemporaryDir>

class FullDisk
{
public:
    // kilobytes: the size of the file system, when one can be mounted.
    explicit FullDisk(int kilobytes = 256);
    ~FullDisk(); // frees and unmounts
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    QString Folder() const { return m_folder; }
    // The folder is a real small file system (else writes fail through /dev/full).
    bool Mounted() const { return m_mounted; }
    // "tmpfs" or "/dev/full", for test messages.
    QString Kind() const;

    void Fill();
    void Free();

private:
    QTemporaryDir m_dir;
    QString m_folder;
    bool m_mounted = false;
    bool m_filled = false;
};
