// Small builders for the components of forms made in code: each gets the object name under which
// the translation tables and the tests find it.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// A label with its text; with a buddy, the label's accelerator moves the focus there.
QLabel *MakeLabel(const QString &name, const QString &text, QWidget *parent,
                  QWidget *buddy = nullptr);

QPushButton *MakeButton(const QString &name, const QString &text, QWidget *parent);
