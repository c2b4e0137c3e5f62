#pragma once

#include <QWidget>

// A view of the class window whose content comes with a later version: one line saying so, centred.
class CComingSoonView : public QWidget
{
    Q_OBJECT
public:
    CComingSoonView(const QString &text, QWidget *parent = nullptr);
};
