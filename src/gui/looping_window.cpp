// The looping window: caption, one bold label, fixed size, centred on the desktop.
#include "gui/looping_window.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include "gui/scaled_pixels.hpp"

namespace tapsmith::gui {

LoopingWindow::LoopingWindow(std::function<void()> on_escape, double scale, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), on_escape_(std::move(on_escape)) {
    setObjectName("looping_form");
    setWindowTitle("Looping ...");
    auto px = [scale](int v) { return scaled_pixels(v, scale); };

    looping_label = new QLabel("Looping until you hit the 'ESC' key ...", this);
    looping_label->setObjectName("looping_label");
    QFont font("Times New Roman");
    font.setBold(true);
    font.setPixelSize(px(24));
    looping_label->setFont(font);
    looping_label->adjustSize();
    const int label_width = std::max(px(386), looping_label->sizeHint().width());
    const int label_height = std::max(px(26), looping_label->sizeHint().height());
    looping_label->setGeometry(px(32), px(20), label_width, label_height);

    const int width = std::max(px(446), px(32) * 2 + label_width);
    const int height = std::max(px(76), px(20) * 2 + label_height);
    setFixedSize(width, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));
}

void LoopingWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && on_escape_) on_escape_();
    QWidget::keyPressEvent(event);
}

}  // namespace tapsmith::gui
