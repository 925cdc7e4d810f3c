/*
 * Creates named labels and buttons that belong to the given parent and are deleted with it; with a
 * null parent the caller owns them.
 */
#include "FormBuilders.h"

#include <QLabel>
#include <QPushButton>

QLabel *MakeLabel(const QString &name, const QString &text, QWidget *parent, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QPushButton *MakeButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}
