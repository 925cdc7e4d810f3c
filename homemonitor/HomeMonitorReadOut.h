// Reading a home monitor out into a period of the patient who was selected when the transfer
// began: the link opened for the transfer, the start-key wait (modal, Cancel works), the choice
// of a new period or an existing one, and the store or merge.
//
//     HomeMonitorReadOut readOut(*DevVelun, owner, texts);
//     if (readOut.Run() == HomeMonitorReadOut::roStored)
//         ... move the page to readOut.PeId ...
//
// Every way out - a refusal, a cancel, a serial-port error (SerialPortError passes on) - closes the
// channel and releases the FTDI driver library. A failed store or merge is shown and sets nothing.
#pragma once

#include <QString>

#include <functional>

class QWidget;
class HomeMonitorDevice;
class FormTranslator;

class HomeMonitorReadOut
{
public:
    enum Outcome { roNothingRead, roNoData, roCancelled, roStoreFailed, roStored };

    HomeMonitorReadOut(HomeMonitorDevice &device, QWidget *owner, const FormTranslator *texts);

    Outcome Run();

    int PatientId = 0; // the patient the transfer began with
    int PeId = 0;      // the stored or merged period
    bool Merged = false;

    // The period choice; ExecuteAskInsertOrUpdate by default. peId in: the page's period.
    std::function<int(int patientId, int &peId)> AskChoice;

private:
    QString Text(const char *id, const char *german) const;

    HomeMonitorDevice &m_device;
    QWidget *m_owner;
    const FormTranslator *m_texts;
};
