/*
 * A plain placeholder: one grey centred label with the given text on a transparent background,
 * filling the widget through a vertical layout.
 */
#include "learning/CComingSoonView.h"

#include <QLabel>
#include <QVBoxLayout>

CComingSoonView::CComingSoonView(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("lab_coming_soon"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #9aa3ad; font-size: 16px; background: transparent;"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}
