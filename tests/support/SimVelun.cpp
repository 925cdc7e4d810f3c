/*
 * Plays the monitor's side of the exchange: OnInput picks complete requests out of the incoming
 * bytes, counts them and queues all Records plus a trailer as one answer.
 */
#include "SimVelun.h"

namespace
{

// The literal is split because a hex escape takes in the hex digits that follow: \x02 would
// swallow the C.
const QByteArray Request("\x02"
                         "CPC"
                         "\x03");
const char *const ModelCodes[] = {"KX4139", "KY2960", "KY7285"};

QByteArray HexText(int value, int width)
{
    // A value too wide for the field keeps its low digits: 300 at width 2 gives 2C.
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0').right(width);
}

} // namespace

SimVelun::SimVelun(PtyPair &pty) : SimSerial(pty) {}

int SimVelun::Requests() const
{
    return m_requests;
}

QByteArray SimVelun::ModelTrailer(int model)
{
    return QByteArray(ModelCodes[model]) + "  21";
}

int SimVelun::XorOf(const QByteArray &record)
{
    int x = 0;
    for (int i = 10; i < 30 && i < record.size(); ++i)
        x ^= quint8(record.at(i));
    return x;
}

QByteArray SimVelun::Record(int sys, int dia, int pulse, int error, int ihb, int month, int day,
                            int hour, int minute, bool badChecksum)
{
    // The first value field is the difference: 120 over 80 is written as 28 and 50.
    const QByteArray record30 = "0000000001" + HexText(sys - dia, 2) + HexText(dia, 2) +
                                HexText(pulse, 2) + HexText(error, 2) + HexText(ihb, 2) + "00" +
                                HexText(month, 2) + HexText(day, 2) + HexText(hour, 2) +
                                HexText(minute, 2);
    return record30 + HexText((XorOf(record30) + (badChecksum ? 1 : 0)) & 0xFF, 2);
}

void SimVelun::OnInput(QByteArray &pending, qint64 nowUs)
{
    while (!pending.isEmpty()) {
        if (pending.size() < Request.size() && Request.startsWith(pending))
            return; // a request still arriving
        if (!pending.startsWith(Request)) {
            // Drops one stray byte and looks again, so a request behind noise is still found.
            pending.remove(0, 1);
            continue;
        }
        pending.remove(0, Request.size());
        ++m_requests;
        if (KeyPressed)
            Reply(Records.join() + (Trailer.isEmpty() ? ModelTrailer(Model) : Trailer), nowUs);
    }
}
