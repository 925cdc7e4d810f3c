// Readings typed in by hand for one 24-hour or home-monitor period: a list of the period's
// manual, not excluded readings that the manual-entry dialog changes in memory and writes back
// in one transaction when the user confirms.
//
//     ManualReadingList list(peId);
//     list.Load();                                // from the data module's shared transaction
//     list.Add(new ManualReading(0));            // a reading not stored yet
//     list.SaveData(deletedIds);                  // deletions, readings, night flags, period dates
//
// Database errors throw FbError; a failed save commits nothing.
#pragma once

#include "LinkedList.h"

#include <QDateTime>
#include <QString>
#include <QVector>

class FbTransaction;

class ManualReading : public ListNode
{
public:
    explicit ManualReading(qint32 meId = 0) : MeId(meId) {}

    // Mean arterial pressure: dia + a third of the pulse pressure, rounded to the nearest.
    qint32 GetMap() const;
    // Pulse pressure: sys - dia.
    qint32 GetPP() const;

    qint32 MeId = 0; // 0: not stored yet
    QDateTime DateTime;
    qint32 m_sys = 0;
    qint32 m_dia = 0;
    qint32 Pulse = 0;
    QString Remarks; // empty: no remark (stored as NULL)
};

// dia + Round((sys - dia) / 3), the mean arterial pressure of the whole program.
qint32 MeanArterialPressure(qint32 sys, qint32 dia);

class ManualReadingList : public LinkedList
{
public:
    explicit ManualReadingList(qint32 peId) : PeId(peId) {}

    ManualReading *Item(int index) const { return static_cast<ManualReading *>(NodeAt(index)); }

    // Replaces the nodes by the period's manual, not excluded readings in time order, read on the
    // data module's shared transaction.
    void Load();
    // Writes every node into the transaction ("update or insert" by me_id; a node without id
    // draws one from gen_si_measures_id in the same statement, in the order of the list, and
    // keeps it once the statement went through), each with its night flag by the
    // period's day and night start, then sets the period's start and end to its first and last
    // not excluded reading. When the period holds no such reading, its dates stay as they are:
    // the columns refuse empty dates. The caller commits.
    void Save(FbTransaction &transaction);
    // The whole confirmation in one concurrency transaction of its own on the data module's
    // connection: the readings with the given ids are deleted, then Save, then commit. Nothing is
    // committed when an error is thrown.
    void SaveData(const QVector<qint32> &deletedIds);

    // The period's not excluded readings that are not in this list (those of the device), read
    // on the shared transaction.
    int OtherReadingsCount() const;

    qint32 PeId;
};
