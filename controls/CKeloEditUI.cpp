/*
 * A line edit that keeps its own placeholder text in m_placeholder. It clears Qt's placeholder
 * while focused and restores it on focus out. Its text and placeholder colours come from the skin
 * roles and are read again on application palette changes.
 */
#include "controls/CKeloEditUI.h"

#include "platform/ui/SkinPalette.h"

#include <QEvent>
#include <QPalette>

CKeloEditUI::CKeloEditUI(QWidget *parent)
    : QLineEdit(parent)
{
    applyColors();
}

void CKeloEditUI::setPlaceholder(const QString &text)
{
    // The accessible name follows the placeholder only while it is empty or still equals the old
    // placeholder, so a name set elsewhere is kept.
    if (accessibleName().isEmpty() || accessibleName() == m_placeholder)
        setAccessibleName(text); // a screen reader names the edit by its prompt, also while it is hidden
    m_placeholder = text;
    // While focused the placeholder stays hidden; focusOutEvent() shows the stored text later.
    if (!hasFocus())
        setPlaceholderText(text);
}

void CKeloEditUI::setPassword(bool on)
{
    m_password = on;
    setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void CKeloEditUI::setNormalTextColor(const QColor &color)
{
    m_normalColor = color;
    applyColors();
}

bool CKeloEditUI::isPlaceholderShown() const
{
    return text().isEmpty() && !hasFocus() && !m_placeholder.isEmpty();
}

void CKeloEditUI::applyColors()
{
    QPalette colors = palette();
    // An invalid m_normalColor means the skin's text role; the roles are read again in
    // changeEvent(), so a scheme switch reaches the edit.
    colors.setColor(QPalette::Text, m_normalColor.isValid() ? m_normalColor : kelo::ui::skin::role(u"text"));
    colors.setColor(QPalette::PlaceholderText, kelo::ui::skin::role(u"placeholder"));
    setPalette(colors);
}

void CKeloEditUI::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
    QLineEdit::changeEvent(event);
}

void CKeloEditUI::focusInEvent(QFocusEvent *event)
{
    // m_placeholder keeps the text, so clearing Qt's copy here loses nothing.
    setPlaceholderText(QString()); // the edit is clear for typing
    QLineEdit::focusInEvent(event);
}

void CKeloEditUI::focusOutEvent(QFocusEvent *event)
{
    setPlaceholderText(m_placeholder);
    QLineEdit::focusOutEvent(event);
}
