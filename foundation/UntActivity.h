// The small borderless window that shows an activity bar while the recorder is programmed.
#pragma once

#include <QDialog>

class QLabel;
class TZekActivityBar;

class TFrmActivity : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmActivity(QWidget *owner = nullptr);

    QLabel *Label1;
    TZekActivityBar *ActivityBar;

protected:
    void showEvent(QShowEvent *event) override; // centred on the owner
};
