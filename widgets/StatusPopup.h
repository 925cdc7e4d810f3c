// Borderless pop-up that shows a status text while a long operation runs (PushStatus and its
// siblings in ProgramSupport.h drive it). There is at most one; only HidePopupMsg removes it.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class StatusPopup : public QWidget
{
    Q_OBJECT

public:
    explicit StatusPopup(QWidget *parent = nullptr);

    QString Text() const { return m_text; }
    // Takes the trimmed text and sizes the window for it.
    void SetText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override; // raised frame, text centred
    void closeEvent(QCloseEvent *event) override; // never closes by itself

private:
    QString m_text;
};

// The one pop-up, nullptr while none is shown.
extern QPointer<StatusPopup> FrmPopupMsg;

// Shows the text in the pop-up, making it on first use; with a control the new pop-up is centred
// on the main window, else on the screen.
void ShowPopupMsg(const QString &text, QWidget *control);
// Frees the pop-up; the next ShowPopupMsg makes a new one.
void HidePopupMsg();
