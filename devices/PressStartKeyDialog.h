// The small window that asks the user to press the home monitor's START/STOP key, counts the
// seconds down and then tells that data are being read; its cancel button ends the transfer.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class FormTranslator;
class LanguageSwitcher;

class PressStartKeyDialog : public QDialog
{
    Q_OBJECT

public:
    // Application-modal while shown, so that nothing else can start while a transfer runs. The
    // texts come from the form's table in the dispatcher's language (German without one).
    explicit PressStartKeyDialog(QWidget *parent = nullptr, LanguageSwitcher *dispatcher = nullptr);

    // Before data arrive: "(Innerhalb", the seconds left, "Sekunden)".
    void ShowSecondsLeft(int seconds);
    // Once data arrive: "Daten werden gelesen..." in place of the count-down.
    void ShowReadingData();
    // What the read-out tells the user when count readings could not be dated.
    QString UndatedReadingsText(int count) const;

    QLabel *Label1;
    QLabel *Label2;
    QLabel *LblSeconds;
    QLabel *Label4;
    QLabel *LblReadingData;
    QPushButton *BtnCancel;
    FormTranslator *siLang;

    quint8 Cancelled = 0;

signals:
    // The user asked to end the transfer (button, Escape or close box).
    void CancelClicked();

public slots:
    void BtnCancelClick();

protected:
    // Escape and the close box cancel the transfer; the transfer itself closes the window.
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
};
