// The raw pulse-wave transit times of the selected ABI measurement, left and right arm.
#pragma once

#include <QDialog>

class QTableView;
class DataModule;

class PwvRawDataDialog : public QDialog
{
    Q_OBJECT

public:
    PwvRawDataDialog(DataModule *dm, QWidget *owner = nullptr);
    ~PwvRawDataDialog() override;

    QTableView *GrdLeft, *GrdRight;

protected:
    void done(int result) override;

private:
    DataModule *m_dm;
};

int ShowPwvRawData(QWidget *owner, DataModule *dm);
