// What must hold for whatever the 24-hour recorder sends, shared by its fuzz targets: a decoded
// field re-encodes to the characters it came from, and every reading's fields lie in the ranges
// their digits allow. A broken rule ends the run with its name, so that the fuzzer keeps the input.
#pragma once

#include "RecorderDevice.h"

#include <QByteArray>
#include <QDate>
#include <QTime>

#include <cstdio>
#include <cstdlib>

namespace RecorderInvariants
{

inline void Require(bool holds, const char *rule)
{
    if (holds)
        return;
    std::fprintf(stderr, "recorder invariant broken: %s\n", rule);
    std::abort();
}

inline bool AllHex(const QByteArray &text)
{
    for (char c : text) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!digit)
            return false;
    }
    return !text.isEmpty();
}

// A field of count characters at 1-based pos decoded as value: hex digits give back the same
// digits (upper case), anything else was read as 0. Only the low 32 bits of longer fields count.
inline void RequireField(const QByteArray &answer, int pos, int count, qint64 value,
                         const char *rule)
{
    const QByteArray original = answer.mid(pos - 1, count);
    if (!AllHex(original)) {
        Require(value == 0, rule);
        return;
    }
    const int compared = count > 8 ? 8 : count;
    const qint64 kept = count > 8 ? qint64(quint32(value)) : value;
    Require(AV8617Wire::Hex(kept, compared) == original.right(compared).toUpper(), rule);
}

// One decoded reading against the characters of its record, which starts at 1-based pos.
inline void RequireReading(const QByteArray &answer, int pos, const RecorderReading &reading,
                           bool newSet)
{
    Require(reading.Dia >= 0 && reading.Dia <= 0xFF, "diastolic within two hex digits");
    Require(reading.Sys >= reading.Dia && reading.Sys <= reading.Dia + 0xFF,
            "systolic is diastolic plus a pulse pressure of two hex digits");
    Require(reading.Pulse >= 0 && reading.Pulse <= 0xFF, "pulse within two hex digits");
    Require(reading.Error >= 0 && reading.Error <= 0xFF, "error within two hex digits");
    Require(reading.Flags >= 0 && reading.Flags <= 0xF, "flags within one hex digit");
    Require(reading.Ihb >= 0 && reading.Ihb <= (newSet ? 0xF : 0), "ihb of the set");
    Require(reading.DateTime.isValid(), "a valid date and time");
    const QDate date = reading.DateTime.date();
    const QTime time = reading.DateTime.time();
    Require(date.year() >= 1900 && date.year() <= 1900 + 0xFF, "year within two hex digits");
    Require(time.second() == 0 && time.msec() == 0, "readings carry no seconds");
    if (!newSet)
        Require(reading.Extra >= 0 && reading.Extra <= 0xFF, "old extra within two hex digits");

    RequireField(answer, pos, 2, reading.Sys - reading.Dia, "pulse pressure re-encodes");
    RequireField(answer, pos + 2, 2, reading.Dia, "diastolic re-encodes");
    RequireField(answer, pos + 4, 2, reading.Pulse, "pulse re-encodes");
    RequireField(answer, pos + 6, 2, reading.Error, "error re-encodes");
    RequireField(answer, pos + 8, 1, reading.Flags, "flags re-encode");
    if (newSet)
        RequireField(answer, pos + 9, 1, reading.Ihb, "ihb re-encodes");
    RequireField(answer, pos + 10, 2, date.year() - 1900, "year re-encodes");
    RequireField(answer, pos + 12, 2, date.month(), "month re-encodes");
    RequireField(answer, pos + 14, 2, date.day(), "day re-encodes");
    RequireField(answer, pos + 16, 2, time.hour(), "hour re-encodes");
    RequireField(answer, pos + 18, 2, time.minute(), "minute re-encodes");
    RequireField(answer, pos + 20, newSet ? 10 : 2, reading.Extra, "extra re-encodes");
}

// Every reading of an accepted download.
inline void RequireReadings(const QByteArray &answer, const QVector<RecorderReading> &readings,
                            bool newSet)
{
    const int recordLength = newSet ? AV8617Wire::ReadingLengthNew : AV8617Wire::ReadingLengthOld;
    const int payloadLength = AV8617Wire::DownloadPayloadLength(answer, newSet);
    Require(payloadLength >= 0 && payloadLength <= AV8617Wire::LargestPayloadLength,
            "an accepted download has a sound head");
    Require(readings.size() == payloadLength / recordLength, "one reading per whole record");
    for (int i = 0; i < readings.size(); ++i)
        RequireReading(answer, 16 + recordLength * i, readings.at(i), newSet);
}

// What a head the check passes must look like: the set's prefix and its length in hex digits.
inline void RequireHead(const QByteArray &answer, bool newSet)
{
    const int length = AV8617Wire::DownloadPayloadLength(answer, newSet);
    if (length < 0)
        return;
    const QByteArray prefix = answer.left(6);
    Require(prefix == QByteArray("\x01"
                                 "30PC"
                                 "\x06") ||
                (!newSet && prefix == QByteArray("\x01"
                                                 "30CP"
                                                 "\x06")),
            "a passed head has the set's prefix");
    Require(length <= AV8617Wire::LargestPayloadLength, "a passed head fits a full memory");
    Require(AV8617Wire::Hex(length, 4) == answer.mid(10, 4).toUpper(),
            "a passed head's length re-encodes");
}

} // namespace RecorderInvariants
