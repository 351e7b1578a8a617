#pragma once

#include <QLabel>
#include <QUrl>

// A link to the publisher's page: its own colour, the window-text colour while the
// pointer is over it, and a left press opens the page in the desktop's browser.
class WebLabel final : public QLabel {
    Q_OBJECT
public:
    explicit WebLabel(QWidget* parent = nullptr);

    void setUrl(const QUrl& address) { url = address; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setTextColour(const QColor& colour);

    QUrl url;
};
