// A pseudo-terminal pair for tests: the code under test opens the slave path like a serial port,
// the test (or a device simulator) plays the device on the master side. Both sides are raw.
#pragma once

#include <QByteArray>
#include <QString>

class PtyPair
{
public:
    PtyPair();
    ~PtyPair();

    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool IsOpen() const { return m_master >= 0; }
    // Device path of the slave side, e.g. /dev/pts/5.
    QString SlavePath() const { return m_slavePath; }
    int MasterFd() const { return m_master; }

    // Writes all bytes to the master side (the device "sends"); false on failure.
    bool Write(const QByteArray &bytes);
    // Waits up to timeoutMs for the master side to become readable.
    bool WaitReadable(int timeoutMs);
    // Whatever waits on the master side now; never blocks.
    QByteArray ReadAvailable();
    // Up to maxBytes: waits up to timeoutMs for the first byte, then takes what waits.
    QByteArray Read(int maxBytes, int timeoutMs);
    // Collects exactly count bytes unless timeoutMs passes first (then returns what came).
    QByteArray ReadExactly(int count, int timeoutMs);
    // Reads until the byte arrives (included) or timeoutMs passes.
    QByteArray ReadUntil(char last, int timeoutMs);
    // Discards everything waiting on the master side.
    void Drain();

    // Pulls the plug: closes the master side, so the slave side hangs up.
    void CloseMaster();
    // Closes the slave descriptor the pair keeps open (it keeps the line set up between opens).
    void CloseSlave();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};
