#pragma once

#include <QLineEdit>

// A line edit with a placeholder (layout tag "KeloEditUI"). The placeholder shows in light grey while the
// edit is empty and unfocused; it is never part of text(). A password edit masks what is typed. Both colours
// follow the skin's scheme unless a text colour is set.
class CKeloEditUI : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString placeholder READ placeholder WRITE setPlaceholder)
    Q_PROPERTY(bool password READ isPassword WRITE setPassword)
public:
    static constexpr QRgb placeholderColor = 0xffd2cccc; // in the light scheme

    explicit CKeloEditUI(QWidget *parent = nullptr);

    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &text);
    bool isPassword() const { return m_password; }
    void setPassword(bool on);
    QColor normalTextColor() const { return m_normalColor; }
    void setNormalTextColor(const QColor &color);
    // True while the placeholder is what the edit shows.
    bool isPlaceholderShown() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QString m_placeholder;
    bool m_password = false;
    QColor m_normalColor; // invalid: the scheme's text colour
};
