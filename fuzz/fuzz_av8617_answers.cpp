// The 24-hour recorder's answers to the read commands: every check, and the decoders of what a
// check accepts. The input is tried as a whole answer, and also as the payload of a frame with a
// correct prefix, length and checksum, so that the decoders see any payload.
#include "BibAV8617.h"

#include <cstddef>
#include <cstdint>

namespace
{

using namespace AV8617Wire;

void DecodeAccepted(const QByteArray &answer)
{
    for (const bool newSet : {false, true}) {
        if (CheckSettingsAnswer(answer, newSet) == TAnswerCheck::Accepted)
            DecodeSettings(answer, newSet);
        if (CheckMeasurementsAnswer(answer, newSet)) {
            try {
                DecodeMeasurements(answer, newSet);
            } catch (const EConvertError &) {
                // an impossible date: the download is refused as a whole
            }
        }
    }
    if (CheckClockAnswer(answer) == TAnswerCheck::Accepted) {
        try {
            DecodeClock(answer);
        } catch (const EConvertError &) {
        }
    }
    if (CheckMaxPressureAnswer(answer) == TAnswerCheck::Accepted)
        DecodeMaxPressure(answer);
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
    }

    // The hex fields at every place the first two bytes name.
    if (size >= 2)
        HexField(input, int(int8_t(data[0])), int(int8_t(data[1])));
    return 0;
}
