// Writing a file so that it is either complete or left as it was, and failures are known.
//
// The data go into a temporary file beside the target, which replaces the target only once every
// byte has reached the disk. QSaveFile alone is not enough on Qt 6.4: its commit() reports success
// when the data it still buffers (under 16 KB) fail to flush, and then replaces the target with an
// empty file. Here the buffer is flushed and synced, and checked, before the commit; on any failure
// the temporary file is removed and the target stays whole.
//
//     SafeFileWriter file(fileName);
//     if (!file.open() || !file.write(bytes) || !file.commit())
//         tellTheUser(file.errorString());
//
// or, for writers that stream into a device (QPdfWriter, QTextStream), write into device() between
// open() and commit(). A new file gets the permissions every new file of the user gets (the
// umask); a file that exists keeps its own.
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

class SafeFileWriter
{
public:
    explicit SafeFileWriter(const QString &fileName);
    ~SafeFileWriter(); // a write that was not committed is cancelled
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // A file that may be written in a folder that may not: the file is then written in place,
    // which cannot keep the earlier content when the write fails. Off unless asked.
    void setDirectWriteFallback(bool enabled);

    bool open();
    QIODevice *device() { return &m_file; }
    // Writes all bytes; false (and errorString()) when they cannot be written.
    bool write(const QByteArray &bytes);
    // Starts writing what was written so far to the disk without waiting for it, so that a large
    // file written in parts overlaps its disk writes with the making of the next parts and
    // commit() waits for less. Faults are left to commit().
    void startWriteBack();
    // Flushes, syncs and puts the file in the target's place; false, with the target unchanged,
    // when any of it fails.
    bool commit();
    // Drops what was written; the target stays as it was.
    void cancel();

    QString fileName() const { return m_file.fileName(); }
    // Why the last step failed ("No space left on device").
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &reason);

    QSaveFile m_file;
    QString m_error;
    bool m_done = false;
};

// Writes the bytes as one file (see SafeFileWriter); false with the reason in *errorString on
// failure.
bool WriteFileSafely(const QString &fileName, const QByteArray &bytes,
                     QString *errorString = nullptr);

// For tests on machines where no small file system can be mounted: from now on, the data of every
// file written into the folder (or below it) go to /dev/full, so that they fail as on a full disk.
// An empty folder ends it.
void SafeFileWriterFailWritesUnder(const QString &folder);
