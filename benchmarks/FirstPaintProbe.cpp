// Loaded into OstrelQZ by bench_patients (LD_PRELOAD) to time the whole start: writes
// "first-paint <ns> <cpu us>" to standard output, once: the monotonic clock's time of the main
// window's first paint and the processor time the process (all its threads) used up to it. The
// program itself is not changed.
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

namespace
{

class FirstPaintProbe : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window()->inherits("MainWindow")) {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            rusage used;
            getrusage(RUSAGE_SELF, &used);
            const long long cpu = (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000000LL +
                                  used.ru_utime.tv_usec + used.ru_stime.tv_usec;
            std::printf("first-paint %lld %lld\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, cpu);
            std::fflush(stdout);
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }
};

void InstallProbe()
{
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(new FirstPaintProbe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
