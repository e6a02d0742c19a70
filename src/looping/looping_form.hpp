// Tlooping_form: the window shown while a LOOP TO_ESC runs; ESC in it ends the loop.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace tapsmith::gui {

class Tlooping_form : public QWidget {
    Q_OBJECT
public:
    // `on_escape` is called when ESC is pressed while this window is active.
    explicit Tlooping_form(std::function<void()> on_escape, double scale, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;

protected:
    // FormKeyPress: ESC clears looping_window_active; the key is passed on.
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> on_escape_;
};

}  // namespace tapsmith::gui
