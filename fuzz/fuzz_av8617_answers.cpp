// The 24-hour recorder's answers to the read commands: every check, and the decoders of what a
// check accepts. The input is tried as a whole answer, and also as the payload of a frame with a
// correct prefix, length and checksum, so that the decoders see any payload. What a check accepts
// must decode to fields that re-encode to the answer's own characters (settings, clock and
// pressure as the program writes them back; readings field by field, within their ranges), and a
// download head that passes its check must be what it claims.
#include "RecorderDevice.h"
#include "RecorderInvariants.h"

#include <cstddef>
#include <cstdint>

namespace
{

using namespace AV8617Wire;
using RecorderInvariants::Require;

constexpr int PayloadPos = 16;

void CheckSettings(const QByteArray &answer, bool newSet)
{
    const RecorderHeader header = DecodeSettings(answer, newSet);
    const int idDigits = newSet ? 10 : 2;
    // Display, patient id, mode + 1 and the six schedule fields, as the program writes them.
    const QByteArray written = SettingsPayload(header, newSet);
    const QByteArray payload = answer.mid(PayloadPos - 1, answer.size() - PayloadPos);
    const int scheduleLength = 2 + idDigits + 7 * 2;
    using RecorderInvariants::RequireField;
    RequireField(answer, PayloadPos, 2, header.Display, "display re-encodes");
    RequireField(answer, PayloadPos + 2, idDigits, header.PatientId, "patient id re-encodes");
    if (RecorderInvariants::AllHex(payload.left(scheduleLength)) && newSet) {
        // Ten digits of which the program keeps 32 bits: the low eight come back.
        Require(written.mid(4, 8) == payload.mid(4, 8).toUpper() &&
                    written.mid(12, scheduleLength - 12) ==
                        payload.mid(12, scheduleLength - 12).toUpper() &&
                    written.left(2) == payload.left(2).toUpper(),
                "new settings re-encode");
    }
    if (RecorderInvariants::AllHex(payload.left(scheduleLength)) && !newSet)
        Require(written.left(scheduleLength) == payload.left(scheduleLength).toUpper(),
                "old settings re-encode");
    for (int i = 0; i < int(header.Reserved.size()); ++i)
        RequireField(answer, PayloadPos + scheduleLength + 2 * i, 2, header.Reserved.at(size_t(i)),
                     "reserved field re-encodes");
}

void DecodeAccepted(const QByteArray &answer)
{
    for (const bool newSet : {false, true}) {
        RecorderInvariants::RequireHead(answer, newSet);
        if (CheckSettingsAnswer(answer, newSet) == AnswerCheck::Accepted)
            CheckSettings(answer, newSet);
        if (CheckMeasurementsAnswer(answer, newSet)) {
            try {
                RecorderInvariants::RequireReadings(answer, DecodeMeasurements(answer, newSet),
                                                    newSet);
            } catch (const RecorderFrameError &) {
                // an impossible date: the download is refused as a whole
            }
        }
    }
    if (CheckClockAnswer(answer) == AnswerCheck::Accepted) {
        try {
            const QDateTime clock = DecodeClock(answer);
            const QByteArray written = ClockPayload(clock);
            // A field that is no hex number was read as 0 (only the year can be).
            for (int field = 0; field < 5; ++field)
                RecorderInvariants::RequireField(answer, PayloadPos + 2 * field, 2,
                                                 written.mid(2 * field, 2).toInt(nullptr, 16),
                                                 "clock re-encodes");
            Require(clock.time().second() == 0, "the clock carries no seconds");
        } catch (const RecorderFrameError &) {
        }
    }
    if (CheckMaxPressureAnswer(answer) == AnswerCheck::Accepted)
        RecorderInvariants::RequireField(answer, PayloadPos, 4, DecodeMaxPressure(answer),
                                         "maximum pressure re-encodes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    DecodeAccepted(input);

    // The same bytes as the payload of a well-formed answer: SOH "30PC" ACK and a data frame.
    if (input.size() <= 0xFFFF) {
        const QByteArray framed = QByteArray("\x01"
                                             "30PC"
                                             "\x06") +
                                  DataFrame(input);
        DecodeAccepted(framed);
        // Any payload up to a full memory makes a download the check accepts, none longer.
        for (const bool newSet : {false, true}) {
            const bool fits = input.size() <= LargestPayloadLength;
            Require(CheckMeasurementsAnswer(framed, newSet) == fits,
                    "a well-formed download is accepted exactly when it fits a full memory");
        }
    }

    // The hex fields at every place the first two bytes name.
    if (size >= 2)
        HexField(input, int(int8_t(data[0])), int(int8_t(data[1])));
    return 0;
}
