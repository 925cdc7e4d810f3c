// Base of the serial device simulators: plays a device on the master side of a pseudo-terminal
// pair, reads what the program sends and sends the device's answers with a chosen timing (a late
// first byte, the line's real character rate, bursts with gaps) or pulls the plug part-way.
//
// Two ways to run it:
// - Start(): a thread on the real monotonic clock, for tests and benchmarks that need real time;
// - Pump(now): driven by the test, usually from a test tick source's Sleep, with virtual
//   milliseconds. Everything then happens on the caller's thread in a fixed order, and each
//   answer is in the program's input queue before Pump returns, so runs are deterministic.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

class PtyPair;

class SimSerial
{
public:
    explicit SimSerial(PtyPair &pty);
    virtual ~SimSerial();

    SimSerial(const SimSerial &) = delete;
    SimSerial &operator=(const SimSerial &) = delete;

    // --- timing of the answers (set before the program talks to the device) ---
    // The first byte of each answer comes this long after the request was seen.
    void SetReplyDelayMs(int ms) { m_replyDelayUs = qint64(ms) * 1000; }
    // Characters leave at the line's rate (bits per character: start, data, parity, stop);
    // 0 sends each answer at once.
    void SetLineRate(int baud, int bitsPerCharacter = 11);
    // After every chunkSize characters the device pauses gapMs.
    void SetChunks(int chunkSize, int gapMs);
    // Pulls the plug (closes the master side) after this many characters of the next answer
    // have gone out; -1: never.
    void SetUnplugAfter(int characters) { m_unplugAfter = characters; }

    // --- running ---
    void Start();
    void Stop();
    void Pump(qint64 nowMs);

    // Everything the program sent so far, byte for byte. A driven simulator first takes in what
    // the program sent since the last Pump (its last acknowledgement, say).
    QByteArray Received();
    // Everything the device sent so far.
    QByteArray Sent() const;
    bool Unplugged() const { return m_unplugged; }

protected:
    // A driven simulator reads what waits from the program, at the time of the last Pump.
    void CollectInput();
    // Called with the program's bytes not yet consumed; takes complete messages off the front
    // and answers them through Reply. nowUs is the device's clock in microseconds.
    virtual void OnInput(QByteArray &pending, qint64 nowUs) = 0;
    // Queues an answer, timed from nowUs.
    void Reply(const QByteArray &bytes, qint64 nowUs);

private:
    struct Queued {
        char byte;
        qint64 dueUs;
    };

    void ReadInput(qint64 nowUs);
    // Writes the bytes that are due; true when something was written.
    bool WriteDue(qint64 nowUs);
    qint64 NextDueUs() const;
    void WaitDelivered(int count);
    void Run();
    void Unplug();

    PtyPair &m_pty;
    int m_slaveProbe = -1; // second descriptor on the slave side, to see what arrived there

    qint64 m_replyDelayUs = 0;
    qint64 m_characterUs = 0;
    int m_chunkSize = 0;
    qint64 m_chunkGapUs = 0;
    int m_unplugAfter = -1;

    QByteArray m_pending;
    qint64 m_lastPumpUs = 0;
    std::deque<Queued> m_queue;
    int m_answerCharacters = 0; // characters of the current answer already sent
    std::atomic<bool> m_unplugged{false};

    mutable std::mutex m_logMutex;
    QByteArray m_received;
    QByteArray m_sent;

    std::thread m_thread;
    std::atomic<bool> m_running{false};
};
