// The small borderless window that shows an activity bar while the recorder is programmed.
#pragma once

#include <QDialog>

class QLabel;
class ActivityBar;

class ActivityWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ActivityWindow(QWidget *owner = nullptr);

    QLabel *Label1;
    ActivityBar *Bar;

protected:
    void showEvent(QShowEvent *event) override; // centred on the owner
};
