// Simulated home blood-pressure monitor on a pseudo-terminal. On the program's request (STX "CPC"
// ETX) it waits for its START/STOP key (the reply delay), then sends its records of 32
// characters and the 10-character trailer of its model. Records are built here with their own
// checksum code, apart from the program's.
#pragma once

#include "SimSerial.h"

#include <QByteArray>
#include <QList>

class SimVelun : public SimSerial
{
public:
    explicit SimVelun(PtyPair &pty);

    QList<QByteArray> Records; // 32 characters each
    int Model = 0;             // 0 "KX4139", 1 "KY2960", 2 "KY7285"
    QByteArray Trailer;        // sent instead of the model's trailer when not empty
    bool KeyPressed = true;    // false: the user never presses START/STOP, nothing is sent

    // Requests received so far.
    int Requests() const;

    static QByteArray ModelTrailer(int model);
    // Exclusive-or of the characters at positions 11 to 30 (1-based).
    static int XorOf(const QByteArray &record);
    // A record with upper-case hex fields and its checksum; badChecksum makes the checksum wrong.
    static QByteArray Record(int sys, int dia, int pulse, int error, int ihb, int month, int day,
                             int hour, int minute, bool badChecksum = false);

protected:
    void OnInput(QByteArray &pending, qint64 nowUs) override;

private:
    std::atomic<int> m_requests{0};
};
